// The window's key work: a new key pair made on a worker thread, the Loaded
// Keys dialog's details, import from the clipboard and copy of a public key.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "ModalDriver.h"
#include "dialogs/KeyTrustDialogs.h"
#include "dialogs/LoadedKeysDialog.h"
#include "dialogs/NewKeyPairDialog.h"
#include "dialogs/QrCodeDialog.h"
#include "keys/KeyFileDirectory.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "keys/VerifiedKeys.h"
#include "support/NamedFont.h"
#include "support/TestPaths.h"

namespace kalmo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, with no newline translation, so that it can be compared byte
// for byte with clipboard text and with written key files. A file that cannot be opened gives an
// empty string and does not throw.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sixteen groups of four hex characters separated by single spaces, 79 characters in all. The
// details test splits it at the space at index 39: substr(0, 39) is the first eight groups and
// substr(40) is the last eight.
const char* const kAliceFingerprint = "E321 B52C 57E9 8D5E 4159 0C63 0B4E BA8A FAB7 F02E 8F7B 3E93 0EEE 77CB C26C D1BD";

// Fills the dialog as a user would.
void Fill(NewKeyPairDialog& dialog, const char* address, const char* passphrase, const char* again) {
    // Each field is found by its object name, so renaming a child in the dialog makes findChild
    // return null and crashes here. The size is picked by its item data: if 2048 were not offered,
    // findData gives -1 and the combo is left with no selection.
    dialog.findChild<QLineEdit*>("address")->setText(QString::fromLatin1(address));
    dialog.findChild<QLineEdit*>("owner")->setText(QStringLiteral("New Person"));
    auto* size = dialog.findChild<QComboBox*>("keySize");
    size->setCurrentIndex(size->findData(2048));
    dialog.findChild<QLineEdit*>("passphrase")->setText(QString::fromLatin1(passphrase));
    dialog.findChild<QLineEdit*>("passphraseAgain")->setText(QString::fromLatin1(again));
}

// The tests read this label right after changing fields, with no event processing, so the dialog
// must update it as soon as the text changes.
std::string Warning(const QDialog& dialog) { return dialog.findChild<QLabel*>("warning")->text().toStdString(); }

// The dialog is checked as it is built: three sizes with 3072 preselected, and both passphrase
// fields hidden as passwords.
TEST(NewKeyPairDialog, OffersTheSizesAndFollowsThePassphrases) {
    NewKeyPairDialog dialog("unused");
    auto* size = dialog.findChild<QComboBox*>("keySize");
    ASSERT_EQ(size->count(), 3);
    EXPECT_EQ(size->currentText().toStdString(), "3072");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("passphrase")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("passphraseAgain")->echoMode(), QLineEdit::Password);

    // One passphrase case: the two typed texts, the exact warning expected (empty means none), and
    // whether Make may be pressed.
    struct Row {
        const char* passphrase;
        const char* again;
        const char* warning;
        bool canMake;
    };
    // The limit is in bytes: 2,049 two-byte letters are over it.
    const std::string longest(4096, 'a'), tooLong(4097, 'a');
    // 2049 copies of the two-byte UTF-8 'é' make 4098 bytes, so the text is refused although it
    // has only 2049 characters.
    std::string wide;
    for (int i = 0; i < 2049; ++i) wide += "\xC3\xA9";
    // A short passphrase only warns and still allows Make. An empty one or a mismatch blocks it.
    // Exactly 4096 bytes passes, and 4097 or more is refused.
    const Row rows[] = {{"", "", kNoPassphraseYet, false},
                        {"short", "short", kShortPassphrase, true},
                        {"correct horse battery", "correct horse", kPassphrasesDiffer, false},
                        {"correct horse battery", "correct horse battery", "", true},
                        {longest.c_str(), longest.c_str(), "", true},
                        {tooLong.c_str(), tooLong.c_str(), kPassphraseTooLong, false},
                        {wide.c_str(), wide.c_str(), kPassphraseTooLong, false}};
    // One dialog serves every row. Each Fill overwrites both passphrase fields, so no row's
    // outcome depends on the row before it.
    for (const Row& row : rows) {
        Fill(dialog, "new@example.com", row.passphrase, row.again);
        EXPECT_EQ(Warning(dialog), row.warning) << row.passphrase;
        EXPECT_EQ(dialog.findChild<QPushButton*>("make")->isEnabled(), row.canMake) << row.passphrase;
    }
}

// The pair is made while the event loop runs on, behind a busy bar; the
// dialog cannot be closed meanwhile; a second pair for the address is
// refused and the first stays as it was.
TEST(NewKeyPairDialog, MakesThePairOnAWorkerAndNeverOverwrites) {
    // The "keys" subfolder is not created here. The pair's files are expected inside it
    // afterwards.
    QTemporaryDir scratch;
    const std::string folder = scratch.path().toStdString() + "/keys";
    NewKeyPairDialog dialog(folder);
    // A low iteration count keeps the key derivation short, so the test runs quickly.
    dialog.SetPbkdf2Iterations(1000);
    dialog.show();
    Fill(dialog, "new@example.com", "correct horse battery", "correct horse battery");

    // The 1 ms timer counts how many times the event loop delivered its timeout. A non-zero count
    // shows that events were handled during the work.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    // Working() must be true as soon as click() returns, which means the pair is made
    // asynchronously. If it is false, the warning is printed to show why the dialog refused.
    dialog.findChild<QPushButton*>("make")->click();
    ASSERT_TRUE(dialog.Working()) << Warning(dialog);
    EXPECT_TRUE(dialog.findChild<QProgressBar*>("busy")->isVisible());
    // A reject while the work runs must be ignored: the dialog stays on screen.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    // Waits up to 60 seconds for the worker to finish. When it succeeds, the dialog accepts itself
    // and reports both file paths.
    ASSERT_TRUE(test::WaitFor([&] { return !dialog.Working(); }, 60000));
    EXPECT_GT(ticks, 0);  // the loop ran while the key was made
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << Warning(dialog);
    const std::string publicFile = folder + "/new@example.com#.pubrsa";
    EXPECT_EQ(dialog.Files().publicPath, publicFile);
    ASSERT_TRUE(fs::exists(dialog.Files().privatePath));
    // A snapshot of the public key, used to prove that the second attempt leaves it untouched.
    const std::string before = ReadBytes(publicFile);

    // The address differs only in letter case. It is still refused at once, without starting work,
    // with a warning that begins with kKeyFileExists.
    NewKeyPairDialog again(folder);
    again.show();
    Fill(again, "NEW@example.com", "another passphrase", "another passphrase");
    again.findChild<QPushButton*>("make")->click();
    EXPECT_FALSE(again.Working());
    EXPECT_EQ(Warning(again).rfind(kKeyFileExists, 0), 0u) << Warning(again);
    EXPECT_EQ(ReadBytes(publicFile), before);
}

// A malformed address is refused before anything is written: the scratch folder stays empty.
TEST(NewKeyPairDialog, RefusesAnAddressBeforeAnyWork) {
    QTemporaryDir scratch;
    NewKeyPairDialog dialog(scratch.path().toStdString());
    Fill(dialog, "not an address", "correct horse battery", "correct horse battery");
    dialog.findChild<QPushButton*>("make")->click();
    EXPECT_FALSE(dialog.Working());
    EXPECT_EQ(Warning(dialog).rfind("Not a usable key address", 0), 0u) << Warning(dialog);
    EXPECT_TRUE(fs::is_empty(scratch.path().toStdString()));
}

// The refusal names what was typed; markup in it is never read as such.
TEST(NewKeyPairDialog, ARefusedAddressWithMarkupIsShownAsTyped) {
    QTemporaryDir scratch;
    NewKeyPairDialog dialog(scratch.path().toStdString());
    Fill(dialog, "<b>big</b><!--@example.com", "correct horse battery", "correct horse battery");
    dialog.findChild<QPushButton*>("make")->click();
    auto* warning = dialog.findChild<QLabel*>("warning");
    EXPECT_EQ(warning->textFormat(), Qt::PlainText);
    EXPECT_EQ(Warning(dialog).rfind("Not a usable key address", 0), 0u) << Warning(dialog);
}

// ---- Loaded Keys with the keys in use ---------------------------------------

class KeysInUse : public ::testing::Test {
protected:
    // Carol's key pair is copied into an empty scratch folder. Her private key file is limited to
    // owner read and write (octal 0600). The loader then fills the keychain and both address
    // lists.
    void SetUp() override {
        folder = scratch.path().toStdString() + "/";
        fs::copy_file(test::KeyDir() + "carol@example.net#.pubrsa", folder + "carol@example.net#.pubrsa");
        fs::copy_file(test::KeyDir() + "carol@example.net#.privrsa", folder + "carol@example.net#.privrsa");
        fs::permissions(folder + "carol@example.net#.privrsa", fs::perms(0600));
        // Carol's private key is not sealed: an empty answer opens it.
        chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });
        (void)LoadKeyDirectory(chain, folder, privateAddresses, publicAddresses);
        work.keychain = &chain;
        work.reload = [this](const std::vector<std::string>& paths, std::vector<std::string>& privates,
                             std::vector<std::string>& publics) {
            // Records every path the dialog asks to reload, so tests can check that an import
            // reloaded exactly the new file, or nothing. Each new file is then loaded into the
            // same chain, and the updated lists are handed back through the out-parameters.
            reloaded.insert(reloaded.end(), paths.begin(), paths.end());
            for (const std::string& path : paths) (void)LoadNewKeyFile(chain, path, privateAddresses, publicAddresses);
            privates = privateAddresses;
            publics = publicAddresses;
        };
    }

    // Members are destroyed in reverse order, so the scratch folder is removed only after the
    // chain and the work that refer to files in it.
    QTemporaryDir scratch;
    std::string folder;
    Keychain chain;
    std::vector<std::string> privateAddresses, publicAddresses, reloaded;
    KeyFolderWork work;
};

// Collects the first-column text of each top-level row, in display order.
std::vector<std::string> Rows(QTreeWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows.push_back(list->topLevelItem(i)->text(0).toStdString());
    return rows;
}

// Run also at scale 1.5 and 2 and with a 144-dpi font (tests/gui's
// CMakeLists.txt): the dialog with its key work fits the screen's free area,
// and a control outside the part in view is brought into it by the scroll
// area around the dialog's page.
TEST_F(KeysInUse, NoTextIsCutAndTheKeysDialogFitsTheScreen) {
    test::ExpectNamedMonospace();
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, nullptr, folder, work);
    dialog.show();
    ASSERT_TRUE(test::WaitFor([&] { return dialog.isVisible(); }, 5000));
    // availableGeometry is the screen minus areas reserved by the desktop, such as panels. The
    // dialog must fit inside this area and lie within it.
    const QRect free = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.width(), free.width());
    EXPECT_LE(dialog.height(), free.height());
    EXPECT_TRUE(free.contains(dialog.geometry())) << "the dialog lies in the free area";
    auto* scroll = dialog.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Lets pending layout and show events run, so that the button geometry measured below is
    // final.
    QApplication::processEvents();
    // For each button: it is not hidden, it is at least as wide as its size hint (so its label is
    // not cut), and once scrolled to it lies wholly inside the scroll area's viewport.
    for (const char* name : {"newKeyPair", "importKey", "copyPublicKey", "openKeyFolder"}) {
        auto* button = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisibleTo(&dialog)) << name;
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
        scroll->ensureWidgetVisible(button);
        // The button's rectangle is expressed in viewport coordinates, because that is what the
        // viewport's own rect() uses.
        const QRect seen(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(seen))
            << name << " at " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height() << " in "
            << scroll->viewport()->width() << "x" << scroll->viewport()->height() << " dialog " << dialog.width() << "x"
            << dialog.height() << " free " << free.width() << "x" << free.height();
    }
    dialog.close();
}

// Imported from the clipboard, the key is in use at once and shows its
// details; Copy public key puts the export text on the clipboard.
TEST_F(KeysInUse, ImportFromTheClipboardShowsTheKeyAtOnce) {
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, nullptr, folder, work);
    for (const char* name : {"newKeyPair", "importKey", "copyPublicKey", "openKeyFolder"})
        EXPECT_NE(dialog.findChild<QPushButton*>(name), nullptr) << name;

    // The key text is quoted as an e-mail reply: a leading line, then CRLF line ends with "> "
    // before every line. The import must strip this quoting to find the key.
    QApplication::clipboard()->setText(QStringLiteral("Here it is:\r\n> ") +
                                       QString::fromStdString(ReadBytes(test::KeyDir() + "alice@example.com#.pubrsa"))
                                           .replace(QLatin1String("\n"), QLatin1String("\r\n> ")));
    std::string told;
    test::RunModal([&] { dialog.ImportFromClipboard(); },
                   [&](QDialog* box) {
                       told = qobject_cast<QMessageBox*>(box)->text().toStdString();
                       box->accept();
                   });
    EXPECT_EQ(told.rfind("Imported the public key for alice@example.com\n", 0), 0u) << told;
    // Exactly one path was reloaded: the newly written public key file.
    EXPECT_EQ(reloaded, std::vector<std::string>{folder + "alice@example.com#.pubrsa"});
    auto* publicList = dialog.findChild<QTreeWidget*>("publicKeys");
    // The imported key is added after Carol's row, not sorted in ahead of it.
    EXPECT_EQ(Rows(publicList), (std::vector<std::string>{"carol@example.net", "alice@example.com"}));

    // Selecting the row refreshes the details label. Its fingerprint is broken into two lines of
    // eight groups each (see kAliceFingerprint).
    publicList->setCurrentItem(publicList->topLevelItem(1));
    const std::string details = dialog.findChild<QLabel*>("keyDetails")->text().toStdString();
    EXPECT_EQ(details, "Owner: Alice Example\nKey size: 2048 bits\nFingerprint:\n" +
                           std::string(kAliceFingerprint).substr(0, 39) + "\n" +
                           std::string(kAliceFingerprint).substr(40) + "\nNot verified");

    // The clipboard is cleared first, so the comparison below can only pass if CopyPublicKey wrote
    // the text. That text must equal the .pubrsa file byte for byte.
    QApplication::clipboard()->clear();
    test::RunModal([&] { dialog.CopyPublicKey(); }, [&](QDialog* box) { box->accept(); });
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ReadBytes(test::KeyDir() + "alice@example.com#.pubrsa"));
}

// A private key's row gives its public half only; a refused import reloads
// nothing and writes nothing.
TEST_F(KeysInUse, CopyOfAPrivateKeyIsItsPublicHalfAndRefusalsWriteNothing) {
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, nullptr, folder, work);
    auto* privateList = dialog.findChild<QTreeWidget*>("privateKeys");
    ASSERT_EQ(Rows(privateList), std::vector<std::string>{"carol@example.net"});
    // A private key's row is selected. Copying must still give the bytes of Carol's public key
    // file.
    privateList->setCurrentItem(privateList->topLevelItem(0));
    ASSERT_NE(dialog.SelectedKey(), nullptr);
    test::RunModal([&] { dialog.CopyPublicKey(); }, [&](QDialog* box) { box->accept(); });
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ReadBytes(test::KeyDir() + "carol@example.net#.pubrsa"));

    // Bob's private key text is refused. No reload is asked for, and the folder still holds only
    // Carol's two files.
    QApplication::clipboard()->setText(QString::fromStdString(ReadBytes(test::KeyDir() + "bob@example.org#.privrsa")));
    std::string told;
    test::RunModal([&] { dialog.ImportFromClipboard(); },
                   [&](QDialog* box) {
                       told = qobject_cast<QMessageBox*>(box)->text().toStdString();
                       box->accept();
                   });
    EXPECT_EQ(told.rfind("The text holds a PRIVATE key. Nothing was imported.", 0), 0u) << told;
    EXPECT_TRUE(reloaded.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// ---- verified keys -------------------------------------------------------------

struct TypedCase {
    // One typed fingerprint: its label, the text typed, the verdict expected, and whether Mark may
    // be pressed.
    const char* name;
    std::string typed;
    const char* says;
    bool canMark;
};

TEST(VerifyKeyDialog, JudgesWhatIsTypedAsItIsTyped) {
    // The variants are built from the shown fingerprint. joined has its spaces removed (64
    // characters), so its first 32 are half of it. otherDigit changes the second character from
    // '3' to '0'.
    std::string lower = kAliceFingerprint;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string joined;
    for (const char c : std::string(kAliceFingerprint))
        if (c != ' ') joined += c;
    std::string otherDigit = kAliceFingerprint;
    otherDigit[1] = '0';
    // Case and spacing are ignored: four lower-case characters followed by the rest run together
    // still match. A partial entry is only incomplete, not a mismatch.
    const TypedCase cases[] = {
        {"nothing yet", "", kVerifyIncomplete, false},
        {"half of it", joined.substr(0, 32), kVerifyIncomplete, false},
        {"as shown", kAliceFingerprint, kVerifyMatch, true},
        {"lower case, run together", lower.substr(0, 4) + joined.substr(4), kVerifyMatch, true},
        {"one digit differs", otherDigit, kVerifyMismatch, false},
    };
    VerifyKeyDialog dialog("Alice Example <alice@example.com>", kAliceFingerprint);
    auto* given = dialog.findChild<QLineEdit*>("givenFingerprint");
    // One dialog is reused. The verdict and the button must follow each setText at once.
    for (const TypedCase& c : cases) {
        given->setText(QString::fromStdString(c.typed));
        EXPECT_EQ(dialog.findChild<QLabel*>("verifyResult")->text().toStdString(), c.says) << c.name;
        EXPECT_EQ(dialog.findChild<QPushButton*>("markVerified")->isEnabled(), c.canMark) << c.name;
    }
    EXPECT_EQ(dialog.findChild<QLabel*>("keyText")->textFormat(), Qt::PlainText);
}

// Reads the second column of a row, where the lists show a key's verified state.
std::string StateColumn(QTreeWidget* list, int row) { return list->topLevelItem(row)->text(1).toStdString(); }

// Marked through the check, Carol's key shows as verified in both lists and
// in its details; the mark is in the file for the next start.
TEST_F(KeysInUse, AKeyMarkedVerifiedShowsSoInTheLists) {
    // The marks file is placed in a "state" subfolder that SetUp does not create.
    work.marksFile = folder + "state/" + kVerifiedKeysFileName;
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, nullptr, folder, work);
    auto* publicList = dialog.findChild<QTreeWidget*>("publicKeys");
    auto* privateList = dialog.findChild<QTreeWidget*>("privateKeys");
    auto* verify = dialog.findChild<QPushButton*>("markAsVerified");
    ASSERT_NE(verify, nullptr);
    EXPECT_FALSE(verify->isEnabled()) << "nothing is selected";
    EXPECT_EQ(StateColumn(publicList, 0), "");
    publicList->setCurrentItem(publicList->topLevelItem(0));
    ASSERT_TRUE(verify->isEnabled());

    // The fingerprint of the selected key is typed into the check dialog, so the check matches and
    // Mark verified can be clicked.
    const std::string carol = KeyFingerprint(dialog.SelectedKey()->key.get());
    test::RunModal([&] { dialog.MarkSelectedVerified(); },
                   [&](QDialog* check) {
                       check->findChild<QLineEdit*>("givenFingerprint")->setText(QString::fromStdString(carol));
                       check->findChild<QPushButton*>("markVerified")->click();
                   });
    // Carol's public and private rows share one address and key, so both lists show the mark.
    EXPECT_EQ(StateColumn(publicList, 0), kVerifiedState);
    EXPECT_EQ(StateColumn(privateList, 0), kVerifiedState);
    publicList->setCurrentItem(publicList->topLevelItem(0));
    const std::string details = dialog.findChild<QLabel*>("keyDetails")->text().toStdString();
    EXPECT_TRUE(details.ends_with(kVerifiedDetail)) << details;
    // The mark is read back from the file, checking that it was saved for the next start.
    EXPECT_TRUE(IsVerified(ReadVerifiedKeys(work.marksFile).verified, "carol@example.net", carol));
}

// A mark made for another key of Carol's address is taken away as the dialog
// opens, and both fingerprints are named under the lists.
TEST_F(KeysInUse, AMarkOfAChangedKeyIsTakenAwayAndNamed) {
    work.marksFile = folder + kVerifiedKeysFileName;
    VerifiedKeys old;
    // Carol's address is marked with Alice's fingerprint, standing for an earlier key of hers. The
    // dialog must drop this mark as it opens, show both fingerprints as plain text, and leave the
    // file with no marks.
    MarkVerified(old, "carol@example.net", kAliceFingerprint);
    ASSERT_EQ(WriteVerifiedKeys(work.marksFile, old), 0);
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, nullptr, folder, work);
    EXPECT_EQ(StateColumn(dialog.findChild<QTreeWidget*>("publicKeys"), 0), "");
    auto* warnings = dialog.findChild<QLabel*>("markWarnings");
    ASSERT_NE(warnings, nullptr);
    EXPECT_EQ(warnings->textFormat(), Qt::PlainText);
    const std::string text = warnings->text().toStdString();
    EXPECT_NE(text.find(kAliceFingerprint), std::string::npos) << text;
    EXPECT_NE(text.find(KeyFingerprint(chain.FindPublicKey("carol@example.net")->key.get())), std::string::npos)
        << text;
    EXPECT_TRUE(ReadVerifiedKeys(work.marksFile).verified.marks.empty());
}

// ---- QR codes ---------------------------------------------------------------------

QImage PictureOf(const std::string& text) {
    // Encodes the text as a QR code, renders it to PNG bytes and decodes those into an image, as a
    // user's picture would arrive.
    const std::string png = QrPng(EncodeQr(text));
    return QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
}

// A plain white picture, which holds no code to find.
QImage Blank() {
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

// A picture of a code meets the import's checks and questions as a pasted
// text does: a private key in it is refused with the same words.
TEST_F(KeysInUse, AQrPictureIsImportedAsAPastedTextIs) {
    struct Row {
        const char* name;
        QImage picture;
        const char* told;
        std::size_t written;
    };
    // Only the last row writes a file. After all three rows the folder holds Carol's pair plus
    // Alice's imported public key, which makes 3 entries.
    const Row rows[] = {
        {"a private key", PictureOf(ReadBytes(test::KeyDir() + "bob@example.org#.privrsa")),
         "The text holds a PRIVATE key. Nothing was imported.", 0},
        {"no code", Blank(), kQrNoCodeFound, 0},
        {"a public key", PictureOf(ReadBytes(test::KeyDir() + "alice@example.com#.pubrsa")),
         "Imported the public key for alice@example.com", 1},
    };
    for (const Row& row : rows) {
        const QImage& picture = row.picture;
        std::string told, written;
        test::RunModal([&] { written = ImportQrPicture(nullptr, picture, folder); },
                       [&](QDialog* box) {
                           told = qobject_cast<QMessageBox*>(box)->text().toStdString();
                           box->accept();
                       });
        // Only the start of each message is compared, because the messages may continue with key
        // details.
        EXPECT_EQ(told.rfind(row.told, 0), 0u) << row.name << ": " << told;
        EXPECT_EQ(written.empty(), row.written == 0) << row.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST(QrCodeDialog, SavesTheCodeAsPngOrSvg) {
    QTemporaryDir scratch;
    const std::string text = ReadBytes(test::KeyDir() + "alice@example.com#.pubrsa");
    QrCodeDialog dialog("Alice Example <alice@example.com>", text, kAliceFingerprint, "alice@example.com");
    ASSERT_TRUE(dialog.HasCode());
    // What the dialog draws is a code that reads back as the key.
    auto* picture = dialog.findChild<QWidget*>("qrPicture");
    ASSERT_NE(picture, nullptr);
    // The picture is sized to its hint before grabbing, so the capture has the size the dialog
    // would show. It is converted to 8-bit grey, the format ReadQrGrey takes.
    picture->resize(picture->sizeHint());
    const QImage drawn = picture->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // bytesPerLine is passed as the row stride because image rows may be padded beyond their
    // width.
    EXPECT_EQ(
        ReadQrGrey(drawn.constBits(), drawn.width(), drawn.height(), static_cast<int>(drawn.bytesPerLine())).bytes,
        text);
    const std::string png = scratch.path().toStdString() + "/alice.png";
    // The upper-case ".SVG" extension must still produce SVG: the file has to start with an XML
    // declaration.
    const std::string svg = scratch.path().toStdString() + "/alice.SVG";
    ASSERT_EQ(dialog.SaveTo(png), 0);
    ASSERT_EQ(dialog.SaveTo(svg), 0);
    EXPECT_EQ(ReadQrPng(ReadBytes(png)).bytes, text);
    EXPECT_TRUE(ReadBytes(svg).starts_with("<?xml")) << ReadBytes(svg).substr(0, 20);
}

}  // namespace
}  // namespace kalmo
