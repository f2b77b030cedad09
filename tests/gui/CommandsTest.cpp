// The window's commands: encrypt and decrypt through the window with its
// dialogs, what each failure shows and that it leaves both boxes alone, the
// once-a-second button states, and the clipboard commands.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/ClipboardText.h"
#include "app/EditText.h"
#include "armour/ArmouredBlock.h"
#include "gui/GuiSupport.h"
#include "road/Commands.h"
#include "support/TextRoad.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;
using Strings = std::vector<std::string>;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// A window beside alice's key pair, bob's public key and a 512-bit public
// key the engine refuses, with alice's passphrase answered at discovery.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa",
                                 "tiny@example.com#.pubrsa"})
            dir.AddKey(file);
        responder.passphrases = {{"alice@example.com", "alice secret"}};
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        RunDiscovery(*window);
        responder.log.clear();
        ASSERT_EQ(window->PublicKeyAddresses(), (Strings{"alice@example.com", "bob@example.org", "tiny@example.com"}));
    }

    void SetBoxes(const QString& text, const QString& subject) {
        window->TextBox()->setPlainText(text);
        window->SubjectBox()->setText(subject);
    }
    // As typed: toPlainText() would turn non-breaking spaces into blanks.
    QString Text() const { return PlainTextOf(*window->TextBox()); }
    QString Subject() const { return window->SubjectBox()->text(); }

    // Presses a command button the way a user can: only when the last
    // refresh enabled it.
    void Press(MainDialog::ControlId id) {
        window->RefreshCommandStates();
        CHoverButton* button = window->Button(id);
        ASSERT_TRUE(button->isEnabled()) << "button " << static_cast<int>(id);
        button->click();
    }

    // Encrypts the boxes' content to the recipients; the armoured text.
    QString EncryptTo(const Strings& recipients) {
        responder.recipients = recipients;
        Press(MainDialog::ControlId::Encrypt);
        return Text();
    }

    ProgramDir dir;
    ModalResponder responder;
    std::unique_ptr<MainDialog> window;
};

// ------------------------------------------------------------ round trip --

struct RoundTrip {
    const char* name;
    const char* text;
    const char* subject;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class WindowRoundTrip : public CommandsTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(WindowRoundTrip, EncryptThenDecryptRestoresTextAndSubject) {
    const QString text = Q(GetParam().text);
    const QString subject = Q(GetParam().subject);
    SetBoxes(text, subject);

    // To alice alone, who is the user: asked first, answered Yes.
    const QString armour = EncryptTo({"alice@example.com"});
    EXPECT_EQ(responder.log, (Strings{"recipients:alice@example.com,bob@example.org,tiny@example.com",
                                      std::string("question:") + kMsgOnlySelf}));
    EXPECT_TRUE(armour.startsWith(Q("--Begin Kalmo 1.1--\n")));
    EXPECT_TRUE(armour.endsWith(Q("\n--End Kalmo Mail--")));
    EXPECT_FALSE(armour.contains(QChar('\r')));
    EXPECT_TRUE(Subject().isEmpty());

    window->RefreshCommandStates();
    EXPECT_FALSE(window->Button(MainDialog::ControlId::Encrypt)->isEnabled());
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(Subject(), subject.trimmed());
    EXPECT_TRUE(responder.Messages().empty());
}

// Some 20 KB that compress poorly, so that the armour spans several chunks.
std::string LongText() {
    std::string text;
    std::uint32_t state = 12345;
    for (int line = 0; text.size() < 20000; ++line) {
        text += "Line " + std::to_string(line) + ":";
        for (int word = 0; word < 8; ++word) {
            state = state * 1664525u + 1013904223u;
            text += ' ' + std::to_string(state >> 8);
        }
        text += '\n';
    }
    return text;
}
const std::string kLongText = LongText();

INSTANTIATE_TEST_SUITE_P(
    Texts, WindowRoundTrip,
    ::testing::Values(RoundTrip{"OneLine", "Meet me at noon.", "Lunch"},
                      RoundTrip{"MultiLine", "Dear Bob,\n\nthree lines\nand a blank one above.\n", "  Re: plans  "},
                      // Accents, a non-breaking space, CJK and a character
                      // outside the basic plane.
                      RoundTrip{"NonAscii",
                                "Gr\xc3\xbc\xc3\x9f"
                                "e\xc2\xa0"
                                "aus K\xc3\xb6ln\n\xe6\x97\xa5\xe6\x9c\xac "
                                "\xf0\x9f\x94\x92",
                                "\xc3\x9c"
                                "ber"},
                      RoundTrip{"BlanksOnly", "   \n\n", "x"}, RoundTrip{"SeveralChunks", kLongText.c_str(), "long"}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, EncryptingTwiceGivesDifferentBlocksAndStirsWithTheTicks) {
    QTest::keyClicks(window->TextBox(), QStringLiteral("same"));
    ASSERT_FALSE(window->Ticks().empty());
    const QString first = EncryptTo({"alice@example.com"});
    SetBoxes(QStringLiteral("same"), QString());
    const QString second = EncryptTo({"alice@example.com"});
    EXPECT_NE(first, second);
    EXPECT_FALSE(window->Ticks().empty());  // used, not consumed
}

// Each encryption saves the seed file at once, from the generator as the
// message left it (keys drawn, timing stirred in): a window that never
// closes in order loses nothing. Decrypting draws nothing and saves nothing.
TEST_F(CommandsTest, EveryEncryptionSavesTheSeedFile) {
    std::string last = ProgramDir::ReadFile(dir.SeedFile());
    for (const char* text : {"one", "two"}) {
        SetBoxes(Q(text), QString());
        EncryptTo({"alice@example.com"});
        const std::string saved = ProgramDir::ReadFile(dir.SeedFile());
        EXPECT_NE(saved, last) << text;
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 256) << text;
        last = saved;
    }
    // Saving again now writes the same file: nothing happened after the save.
    ASSERT_TRUE(window->Generator().SaveState());
    EXPECT_EQ(ProgramDir::ReadFile(dir.SeedFile()), last);
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(Text(), QStringLiteral("two"));
    EXPECT_EQ(ProgramDir::ReadFile(dir.SeedFile()), last);
    EXPECT_TRUE(responder.Messages().empty());
}

TEST_F(CommandsTest, ASeedFileThatCannotBeWrittenIsToldOnce) {
    // The file was read when the window started; now something that rename
    // cannot replace stands in its place.
    std::filesystem::remove(dir.SeedFile());
    std::filesystem::create_directories(dir.SeedFile() + "/inner");
    for (const char* text : {"one", "two"}) {
        SetBoxes(Q(text), QString());
        EXPECT_TRUE(EncryptTo({"alice@example.com"}).startsWith(Q("--Begin Kalmo 1.1--"))) << text;
    }
    const Strings once{std::string(kMsgSeedNotSaved) + "\n" + dir.SeedFile() + "\n" + std::strerror(EISDIR)};
    EXPECT_EQ(responder.Messages(), once);
    window->close();
    ASSERT_TRUE(test::WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(responder.Messages(), once);
}

TEST_F(CommandsTest, AMessageWithoutSubjectLeavesTheSubjectBoxAlone) {
    SetBoxes(QStringLiteral("no subject here"), QString());
    EncryptTo({"alice@example.com", "bob@example.org"});
    window->SubjectBox()->setText(QStringLiteral("typed meanwhile"));
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(Text(), QStringLiteral("no subject here"));
    EXPECT_EQ(Subject(), QStringLiteral("typed meanwhile"));
}

TEST_F(CommandsTest, ABlockInsideLongerTextIsFoundAndTheFirstOfTwoWins) {
    SetBoxes(QStringLiteral("first"), QStringLiteral("one"));
    const QString one = EncryptTo({"alice@example.com"});
    SetBoxes(QStringLiteral("second"), QStringLiteral("two"));
    const QString two = EncryptTo({"alice@example.com"});
    SetBoxes(QStringLiteral("From: someone\nSubject: fwd\n\n") + one + QStringLiteral("\n-- \nsignature\n") + two,
             QString());
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(Text(), QStringLiteral("first"));
    EXPECT_EQ(Subject(), QStringLiteral("one"));
}

// --------------------------------------------------------------- failures --

struct Failure {
    const char* name;
    MainDialog::ControlId button;
    const char* text;  // in the box before pressing
    const char* subject;
    Strings recipients;  // chosen if the recipient dialog comes up
    bool cancelRecipients;
    const char* message;  // expected message box, empty for none
};
void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class CommandFailure : public CommandsTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CommandFailure, ShowsItsTextAndLeavesBothBoxesAsTheyWere) {
    const Failure& f = GetParam();
    SetBoxes(Q(f.text), Q(f.subject));
    responder.recipients = f.recipients;
    responder.cancelRecipients = f.cancelRecipients;
    // An empty box disables both commands; the command itself still refuses.
    if (f.button == MainDialog::ControlId::Encrypt)
        window->OnEncrypt();
    else
        window->OnDecrypt();

    EXPECT_EQ(responder.Messages(), std::string(f.message).empty() ? Strings{} : Strings{f.message});
    EXPECT_EQ(Text(), Q(f.text));
    EXPECT_EQ(Subject(), Q(f.subject));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandFailure,
    ::testing::Values(
        Failure{"EncryptEmptyText", MainDialog::ControlId::Encrypt, "", "kept", {}, false, kMsgEnterMessage},
        Failure{"EncryptCancelledRecipients", MainDialog::ControlId::Encrypt, "secret", "kept", {}, true, ""},
        // A 512-bit key cannot carry a message: the recipient list does not
        // let it be ticked (the responder cancels then), so nothing starts.
        Failure{"EncryptToUnusableKey", MainDialog::ControlId::Encrypt, "secret", "kept", {"tiny@example.com"}, false,
                ""},
        Failure{"EncryptSubjectWithLineBreak",
                MainDialog::ControlId::Encrypt,
                "secret",
                "two\nlines",
                {"alice@example.com"},
                false,
                kMsgSubjectLineBreak},
        Failure{"DecryptEmptyText", MainDialog::ControlId::Decrypt, "", "kept", {}, false, ""},
        Failure{"DecryptHintWithoutBlank",
                MainDialog::ControlId::Decrypt,
                "--Begin Kalmo1.1--\nAAAA\n--End Kalmo Mail--",
                "kept",
                {},
                false,
                ""},
        // A block cut short is told so, though no engine message comes.
        Failure{"DecryptNoEndLine",
                MainDialog::ControlId::Decrypt,
                "--Begin Kalmo 1.1--\nAAAAAAAA\n",
                "kept",
                {},
                false,
                kDetailEndLineMissing}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, EncryptWithoutPublicKeysSaysSoBeforeAskingForRecipients) {
    ProgramDir bare;
    bare.AddKey("alice@example.com#.privrsa");
    MainDialog privateOnly(nullptr, bare.Path());
    RunDiscovery(privateOnly);
    responder.log.clear();
    privateOnly.TextBox()->setPlainText(QStringLiteral("secret"));
    privateOnly.OnEncrypt();
    EXPECT_EQ(responder.log, Strings{std::string("message:") + kMsgNoPublicKeys});
    EXPECT_EQ(privateOnly.TextBox()->toPlainText(), QStringLiteral("secret"));
}

TEST_F(CommandsTest, AMessageForSomeoneElseShowsTheEngineReport) {
    // Long enough that the report comes from a later chunk than the first.
    SetBoxes(QString::fromStdString(kLongText), QStringLiteral("for bob"));
    const QString armour = EncryptTo({"bob@example.org"});
    ASSERT_GT(armour.size(), 4096 * 2);
    window->SubjectBox()->setText(QStringLiteral("mine"));
    Press(MainDialog::ControlId::Decrypt);

    const Strings messages = responder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("This message was encrypted to: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("bob@example.org"), std::string::npos);
    EXPECT_EQ(messages[0].find('\r'), std::string::npos);
    EXPECT_EQ(Text(), armour);
    EXPECT_EQ(Subject(), QStringLiteral("mine"));
}

TEST_F(CommandsTest, DamagedBlocksLeaveTheBoxesAloneQuotedOnesDecrypt) {
    SetBoxes(QString::fromStdString(kLongText), QStringLiteral("s"));
    const QString armour = EncryptTo({"alice@example.com"});
    const QStringList lines = armour.split(QChar('\n'));

    // Quoted as a mail reader would, with an editor's dashes and trailing
    // no-break spaces: decrypts all the same.
    QString quoted = QStringLiteral("> ") + lines.join(QStringLiteral("\u00a0\n> ")) + QChar(0x00a0);
    quoted.replace(QStringLiteral("--"), QString(QChar(0x2013)));
    SetBoxes(quoted, QStringLiteral("kept"));
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(Text(), QString::fromStdString(kLongText));
    EXPECT_EQ(Subject(), QStringLiteral("s"));

    // One character changed in the middle of the body: whatever the engine
    // makes of it, the boxes keep their text and any message is one of the
    // decrypt command's own, with the detail of what the pasted text shows.
    QStringList damaged = lines;
    QString& middle = damaged[damaged.size() / 2];
    middle[10] = middle[10] == QChar('A') ? QChar('B') : QChar('A');
    SetBoxes(damaged.join(QChar('\n')), QStringLiteral("kept"));
    const QString broken = Text();
    responder.log.clear();
    window->OnDecrypt();
    EXPECT_EQ(Text(), broken);
    EXPECT_EQ(Subject(), QStringLiteral("kept"));
    for (const auto& message : responder.Messages())
        EXPECT_TRUE(message == WithDetail(kMsgDecryptionError, kDetailChanged) || message == kMsgPrivateKeyNotLoaded)
            << message;

    // Re-wrapped by a mail program to shorter lines: decrypts the same.
    QString body = lines.mid(1, lines.size() - 2).join(QString());
    QStringList rewrapped{lines.front()};
    for (qsizetype at = 0; at < body.size(); at += 50) rewrapped << body.mid(at, 50);
    rewrapped << lines.back();
    SetBoxes(rewrapped.join(QChar('\n')), QString());
    window->OnDecrypt();
    EXPECT_EQ(Text(), QString::fromStdString(kLongText));
    EXPECT_EQ(Subject(), QStringLiteral("s"));
}

// ----------------------------------------------------------- button states --

struct ButtonStates {
    const char* name;
    std::string text;
    bool copy, encrypt, decrypt;
};
void PrintTo(const ButtonStates& c, std::ostream* os) { *os << c.name; }

class CommandStates : public CommandsTest, public ::testing::WithParamInterface<ButtonStates> {};

TEST_P(CommandStates, FollowTheTextBox) {
    const ButtonStates& s = GetParam();
    window->TextBox()->setPlainText(QString::fromStdString(s.text));
    window->RefreshCommandStates();
    EXPECT_EQ(window->Button(MainDialog::ControlId::Copy)->isEnabled(), s.copy);
    EXPECT_EQ(window->Button(MainDialog::ControlId::Encrypt)->isEnabled(), s.encrypt);
    EXPECT_EQ(window->Button(MainDialog::ControlId::Decrypt)->isEnabled(), s.decrypt);
}

const std::string kHint = "--Begin Kalmo";
INSTANTIATE_TEST_SUITE_P(
    Refresh, CommandStates,
    ::testing::Values(
        ButtonStates{"Empty", "", false, false, false}, ButtonStates{"PlainText", "hello", true, true, false},
        ButtonStates{"OnlyLineBreaks", "\n\n", true, true, false},
        ButtonStates{"HintAmidText", "Hi,\n" + kHint + " 1.1--\nxyz\nbye", true, false, true},
        ButtonStates{"HintWithoutBlank", kHint + "1.1--", true, false, true},
        ButtonStates{"HintWithAnEnDash",
                     "> \xE2\x80\x93"
                     "Begin Kalmo 1.1\xE2\x80\x93",
                     true, false, true},
        ButtonStates{"HintWithoutItsDashes", "Begin Kalmo 1.1", true, true, false},
        // Ends exactly at character 2,599: still seen.
        ButtonStates{"HintEndingAt2599", std::string(2599 - kHint.size(), 'x') + kHint, true, false, true},
        // One character later it is beyond the look-ahead.
        ButtonStates{"HintEndingAt2600", std::string(2600 - kHint.size(), 'x') + kHint, true, true, false},
        ButtonStates{"HintAcrossManyLines", std::string(1000, '\n') + kHint, true, false, true},
        ButtonStates{"HintAfterManyLines", std::string(2599, '\n') + kHint, true, true, false}),
    [](const ::testing::TestParamInfo<ButtonStates>& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, PasteFollowsTheClipboardOnlyWhileActive) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    CHoverButton* paste = window->Button(MainDialog::ControlId::Paste);
    ASSERT_TRUE(window->IsActiveFlag());  // set by discovery

    clipboard->setText(QStringLiteral("something"));
    window->RefreshCommandStates();
    EXPECT_TRUE(paste->isEnabled());
    clipboard->clear();
    window->RefreshCommandStates();
    EXPECT_FALSE(paste->isEnabled());

    // Another window takes the focus: Paste keeps its state whatever the
    // clipboard does meanwhile.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return window->isActiveWindow(); }));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return !window->IsActiveFlag(); }));
    clipboard->setText(QStringLiteral("arrives while inactive"));
    window->RefreshCommandStates();
    EXPECT_FALSE(paste->isEnabled());

    window->activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return window->IsActiveFlag(); }));
    window->RefreshCommandStates();
    EXPECT_TRUE(paste->isEnabled());

    // The text box taking the focus also counts as the window being active.
    other.activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return !window->IsActiveFlag(); }));
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(window->TextBox(), &focusIn);
    EXPECT_TRUE(window->IsActiveFlag());
}

// --------------------------------------------------------- clipboard work --

TEST_F(CommandsTest, PasteReplacesTheWholeTextUpToAZero) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        QString clipboard;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("0123456789"), QStringLiteral("0123456789")},
        {QString::fromUtf16(u"abc\0def", 7), QStringLiteral("abc")},
        {QStringLiteral("one\r\ntwo\r\n"), QStringLiteral("one\ntwo\n")},
        {Q("K\xc3\xb6ln"), Q("K\xc3\xb6ln")},
    };
    for (const auto& c : cases) {
        SetBoxes(QStringLiteral("old text\nto be replaced"), QStringLiteral("subject stays"));
        clipboard->setText(c.clipboard);
        Press(MainDialog::ControlId::Paste);
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(Subject(), QStringLiteral("subject stays"));
    }

    // A clipboard without text changes nothing.
    auto* picture = new QMimeData;
    picture->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    clipboard->setMimeData(picture);
    SetBoxes(QStringLiteral("stays"), QString());
    window->OnPaste();
    EXPECT_EQ(Text(), QStringLiteral("stays"));
}

TEST_F(CommandsTest, CopyPutsTheTextOnTheClipboardMarkingPlaintextSecret) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    SetBoxes(QString(), QStringLiteral("subject is not copied"));
    window->OnCopy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    SetBoxes(Q("line one\nline two \xc3\xa9"), QStringLiteral("subject is not copied"));
    Press(MainDialog::ControlId::Copy);
    EXPECT_EQ(clipboard->text(), Q("line one\nline two \xc3\xa9"));
    EXPECT_EQ(clipboard->mimeData()->data(QString::fromLatin1(kClipboardSecretHintFormat)),
              QByteArray(kClipboardSecretHintValue));

    // An armoured block is meant to travel: no hint.
    SetBoxes(QStringLiteral("to travel"), QString());
    const QString armour = EncryptTo({"alice@example.com"});
    Press(MainDialog::ControlId::Copy);
    EXPECT_EQ(clipboard->text(), armour);
    EXPECT_FALSE(clipboard->mimeData()->hasFormat(QString::fromLatin1(kClipboardSecretHintFormat)));
}

TEST_F(CommandsTest, QuickWipeEmptiesOnlyTheTextBoxForGood) {
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    SetBoxes(QStringLiteral("sensitive"), QStringLiteral("subject"));
    QTest::keyClicks(window->TextBox(), QStringLiteral(" more"));
    Press(MainDialog::ControlId::QuickWipe);
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_EQ(Subject(), QStringLiteral("subject"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));
    // Undo cannot bring the wiped text back.
    window->TextBox()->undo();
    EXPECT_TRUE(Text().isEmpty());
}

TEST_F(CommandsTest, ShowKeysListsTheLoadedKeysAndMarksTheWindowActive) {
    window->show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return !window->IsActiveFlag(); }));
    Press(MainDialog::ControlId::ShowKeys);
    EXPECT_EQ(responder.log, Strings{"keys:alice@example.com|alice@example.com,bob@example.org,tiny@example.com"});
    EXPECT_TRUE(window->IsActiveFlag());
}

// ------------------------------------------------ at once, and by keyboard --

// The buttons follow a change of the text box or of the clipboard as it
// happens, not at the next tick.
TEST_F(CommandsTest, ButtonStatesFollowChangesAtOnce) {
    ASSERT_TRUE(window->IsActiveFlag());
    CHoverButton* encrypt = window->Button(MainDialog::ControlId::Encrypt);
    CHoverButton* decrypt = window->Button(MainDialog::ControlId::Decrypt);
    CHoverButton* copy = window->Button(MainDialog::ControlId::Copy);
    CHoverButton* paste = window->Button(MainDialog::ControlId::Paste);

    window->TextBox()->setPlainText(QStringLiteral("hello"));
    EXPECT_TRUE(encrypt->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(decrypt->isEnabled());
    window->TextBox()->setPlainText(QStringLiteral("--Begin Kalmo 1.1--\nAAAA"));
    EXPECT_FALSE(encrypt->isEnabled());
    EXPECT_TRUE(decrypt->isEnabled());
    window->OnQuickWipe();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(decrypt->isEnabled());

    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(paste->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("arrives"));
    EXPECT_TRUE(paste->isEnabled());
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(paste->isEnabled());
}

class KeyboardTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        window->SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(test::WaitUntil([&] { return window->isActiveWindow(); }));
    }
    // Types the keys into a box that has the focus, as a user would.
    void Keys(QWidget* into, const char* keys) {
        window->activateWindow();
        ASSERT_TRUE(test::WaitUntil([&] { return window->isActiveWindow(); }));
        into->setFocus();
        const QKeyCombination combination = QKeySequence(QString::fromLatin1(keys))[0];
        QTest::keyClick(into, combination.key(), combination.keyboardModifiers());
        test::RunEventsFor(20);
    }
    std::vector<QUrl> opened;
};

// Each shortcut runs its command from the text box, also where the box has
// an editing key of its own on it (Ctrl+K).
TEST_F(KeyboardTest, ShortcutsRunTheirCommands) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    SetBoxes(QStringLiteral("for alice"), QString());
    QWidget* box = window->TextBox();
    Keys(box, "Ctrl+Shift+C");
    EXPECT_EQ(clipboard->text(), QStringLiteral("for alice"));

    responder.recipients = {"alice@example.com"};
    Keys(box, "Ctrl+E");
    const QString armour = Text();
    EXPECT_TRUE(armour.startsWith(QStringLiteral("--Begin Kalmo 1.1--")));

    Keys(box, "Ctrl+D");
    EXPECT_EQ(Text(), QStringLiteral("for alice"));
    Keys(box, "Ctrl+R");
    EXPECT_EQ(window->SubjectBox()->text(), QStringLiteral("Re: "));
    EXPECT_TRUE(Text().isEmpty());

    clipboard->setText(armour);
    Keys(box, "Ctrl+Shift+V");
    EXPECT_EQ(Text(), armour);

    Keys(box, "Ctrl+Shift+Del");
    EXPECT_TRUE(Text().isEmpty());

    window->SubjectBox()->setText(QStringLiteral("subject"));
    window->SubjectBox()->setCursorPosition(0);
    Keys(window->SubjectBox(), "Ctrl+K");
    EXPECT_EQ(window->SubjectBox()->text(), QStringLiteral("subject")) << "the shortcut, not delete-to-end";

    Keys(box, "F1");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().isLocalFile());

    const Strings expected{"recipients:alice@example.com,bob@example.org,tiny@example.com",
                           std::string("question:") + kMsgOnlySelf,
                           "keys:alice@example.com|alice@example.com,bob@example.org,tiny@example.com"};
    EXPECT_EQ(responder.log, expected);
}

// Enter and Space press the button that has the focus.
TEST_F(KeyboardTest, EnterAndSpacePressAFocusedButton) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        clipboard->setText(QStringLiteral("before"));
        SetBoxes(QStringLiteral("pressed with key %1").arg(key), QString());
        CHoverButton* copy = window->Button(MainDialog::ControlId::Copy);
        copy->setFocus();
        ASSERT_TRUE(test::WaitUntil([&] { return copy->hasFocus(); }));
        QTest::keyClick(copy, key);
        EXPECT_TRUE(test::WaitUntil([&] { return clipboard->text() == Text(); }, 1000)) << key;
        EXPECT_TRUE(window->isVisible());
    }
}

// The About item can be reached without a mouse: the Menu key or Shift+F10
// on a button opens the surface menu.
TEST_F(KeyboardTest, MenuKeyAndShiftF10OpenTheSurfaceMenu) {
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)}) {
        CHoverButton* help = window->Button(MainDialog::ControlId::Help);
        help->setFocus();
        ASSERT_TRUE(test::WaitUntil([&] { return help->hasFocus(); }));
        QTest::keyClick(help, keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(test::WaitUntil([&] { return window->SurfaceMenu()->isVisible(); }, 1000));
        EXPECT_EQ(window->SurfaceMenu()->activeAction(), window->SurfaceMenu()->actions().value(0));
        window->SurfaceMenu()->close();
        ASSERT_TRUE(test::WaitUntil([&] { return !window->SurfaceMenu()->isVisible(); }));
    }
}

// ------------------------------------------------------- what goes in the box --

// A valid message whose text is larger than the box may hold: decrypting
// stops early, says so once, and leaves both boxes as they were.
TEST_F(CommandsTest, ATextTooLargeForTheBoxIsRefusedAndTheBoxKept) {
    std::string huge;
    const std::string line = "The same line again and again, a bomb of a letter.\r\n";
    huge.reserve(kMaxBoxTextBytes + 2 * line.size());
    while (huge.size() <= kMaxBoxTextBytes) huge += line;
    TextRequest request;
    request.addresses = {"alice@example.com"};
    request.subject = "big";
    request.text = std::move(huge);
    const TextEncryptOutcome bomb = EncryptText(window->GetKeychain(), window->Generator(), request);
    ASSERT_TRUE(bomb.ok);

    SetBoxes(QString::fromStdString(bomb.armour), QStringLiteral("kept"));
    const QString before = Text();
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(responder.Messages(), Strings{kMsgDecryptedTooLarge});
    EXPECT_NE(std::string(kMsgDecryptedTooLarge).find("kalmo decrypt"), std::string::npos);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(Subject(), QStringLiteral("kept"));
}

TEST_F(CommandsTest, AClipboardTextTooLargeForTheBoxIsRefused) {
    QString huge(static_cast<qsizetype>(kMaxBoxTextBytes) + 1, QLatin1Char('x'));
    QGuiApplication::clipboard()->setText(huge);
    SetBoxes(QStringLiteral("kept"), QStringLiteral("also kept"));
    Press(MainDialog::ControlId::Paste);
    EXPECT_EQ(responder.Messages(), Strings{kMsgClipboardTooLarge});
    EXPECT_EQ(Text(), QStringLiteral("kept"));
    QGuiApplication::clipboard()->clear();
}

// A long text still arrives whole, through the box's slices.
TEST_F(CommandsTest, ALongTextArrivesWhole) {
    QString text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) text += QStringLiteral("line %1 of a long letter\n").arg(i);
    SetBoxes(text, QStringLiteral("long"));
    const QString armour = EncryptTo({"alice@example.com"});
    ASSERT_TRUE(armour.startsWith(QStringLiteral("--Begin Kalmo 1.1--")));
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(Text(), text);
    window->TextBox()->undo();
    EXPECT_EQ(Text(), text) << "no undo step back to the block";
}

// Long work leaves the window's events running, and Cancel ends it with
// both boxes as they were and nothing said.
TEST_F(CommandsTest, LongWorkKeepsTheWindowAliveAndCancelLeavesTheBoxes) {
    QString text;
    const QString line = QString(4000, QLatin1Char('w')) + QLatin1Char('\n');
    while (text.size() < 32 * 1024 * 1024) text += line;
    SetBoxes(text, QStringLiteral("kept"));
    responder.recipients = {"alice@example.com"};

    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);
    bool cancelled = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        auto* progress = window->findChild<QProgressDialog*>();
        if (progress == nullptr || cancelled || ticks < 3) return;
        cancelled = true;
        progress->cancel();
    });
    canceller.start(1);
    Press(MainDialog::ControlId::Encrypt);
    beat.stop();
    canceller.stop();
    ASSERT_TRUE(cancelled) << "the work ended before it could be cancelled";
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(Subject(), QStringLiteral("kept"));
    EXPECT_EQ(responder.Messages(), Strings{});
    EXPECT_TRUE(window->Button(MainDialog::ControlId::Encrypt)->isEnabled());
}

// A text the engine cut at NUL bytes is shown as it came, with one message.
TEST_F(CommandsTest, ATextCutAtNulBytesIsShownAndToldOnce) {
    DecryptOutcome outcome;
    outcome.ok = true;
    outcome.cutAtNul = true;
    QStringList pieces{QStringLiteral("abc"), QStringLiteral("line\nsecond")};
    SetBoxes(QStringLiteral("the block"), QString());
    window->ShowDecrypted(outcome, pieces);
    EXPECT_EQ(Text(), QStringLiteral("abcline\nsecond"));
    EXPECT_EQ(responder.Messages(), Strings{kMsgCutAtNul});
}

// Names and subjects from a message never reach the screen raw: control
// characters show as visible marks.
TEST_F(CommandsTest, NamesAndSubjectsFromAMessageShowControlsAsMarks) {
    DecryptOutcome report;
    report.message = RoadMessage::RecipientReport;
    report.info = "This message was encrypted to: \r\nevil\x1b[2J\x07\xc2\x9b@example.com ...no key";
    QStringList none;
    window->ShowDecrypted(report, none);
    const Strings messages = responder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0],
        Q("This message was encrypted to: \nevil\xe2\x90\x9b[2J\xe2\x90\x87\\x9B@example.com ...no key").toStdString());

    TextRequest request;
    request.text = "for nobody here";
    request.addresses = {"alice@example.com"};
    request.subject = "sub\x1b[31mject\tend";
    const TextEncryptOutcome toAlice = EncryptText(window->GetKeychain(), window->Generator(), request);
    ASSERT_TRUE(toAlice.ok);
    SetBoxes(QString::fromStdString(toAlice.armour), QString());
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(Subject(), Q("sub\xe2\x90\x9b[31mject\xe2\x90\x89"
                           "end"));
    EXPECT_EQ(Text(), QStringLiteral("for nobody here"));
}

}  // namespace
}  // namespace kalmo
