/*
 * The windows for trusting a key and keeping one's own: checking a fingerprint before marking a
 * key verified, restoring a private key, and offering a backup. VerifyKeyDialog keeps the expected
 * fingerprint. Every edit of its field runs FollowText, which refreshes the verdict and enables
 * the mark button only on a match. AskToMarkVerified runs the dialog modally and checks once more
 * before VerifyAndMark writes the mark. Restore and backup pick a file or folder with file
 * dialogs, ask passphrases through PassphraseDialog, and tell the outcome in plain-text message
 * boxes.
 */
#include "dialogs/KeyTrustDialogs.h"

#include <algorithm>
#include <cstring>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/DialogTeardown.h"
#include "dialogs/KeyImportPrompt.h"
#include "dialogs/PassphraseDialog.h"
#include "keys/KeyBackup.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "platform/Home.h"

namespace kalmo {

namespace {

// Labels are plain text, so owners, addresses and file names from outside are never read as
// markup.
QLabel* PlainLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    return label;
}

void Tell(QWidget* parent, QMessageBox::Icon icon, const char* caption, const std::string& text) {
    QMessageBox box(icon, QString::fromLatin1(caption), QString::fromStdString(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

// The prompt opens PassphraseDialog over parent for whichever key text the keychain passes it.
Keychain::PassphrasePrompt PromptOver(QWidget* parent) {
    return [parent](const std::string& keyText) { return PassphraseDialog::Ask(parent, keyText); };
}

}  // namespace

// ------------------------------------------------------------------ verify --

VerifyKeyDialog::VerifyKeyDialog(const std::string& keyText, std::string fingerprint_, QWidget* parent)
    : QDialog(parent), fingerprint(std::move(fingerprint_)) {
    setWindowTitle(QString::fromLatin1(kVerifyCaption));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    QLabel* intro = PlainLabel(QString::fromLatin1(kVerifyIntro), this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* form = new QFormLayout;
    form->addRow(QString::fromLatin1(kVerifyKeyLabel), PlainLabel(QString::fromStdString(keyText), this, "keyText"));
    // In two halves of eight groups, as Loaded Keys shows it, so that the
    // dialog fits a small screen at a large scale.
    const std::size_t half = fingerprint.size() / 2;
    // half is size / 2, and the second half starts one past the middle, skipping the character
    // there. A 79-character fingerprint gives half 39: characters 0 to 38, then 40 to 78, with
    // character 39 dropped. std::min keeps an empty fingerprint from asking substr to start beyond
    // its end.
    QLabel* ours = PlainLabel(QString::fromStdString(fingerprint.substr(0, half)) + QLatin1Char('\n') +
                                  QString::fromStdString(fingerprint.substr(std::min(half + 1, fingerprint.size()))),
                              this, "keyFingerprint");
    ours->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ours->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label's minimum height keeps both lines, so the layout cannot squeeze it to one.
    ours->setMinimumHeight(ours->sizeHint().height());
    form->addRow(QString::fromLatin1(kVerifyFingerprintLabel), ours);
    given = new QLineEdit(this);
    given->setObjectName(QStringLiteral("givenFingerprint"));
    given->setFont(ours->font());
    // As wide as the halves above; a longer text scrolls in the field.
    given->setMinimumWidth(
        given->fontMetrics().horizontalAdvance(QString(static_cast<int>(half) + 2, QLatin1Char('M'))));
    form->addRow(QString::fromLatin1(kVerifyGivenLabel), given);
    column->addLayout(form);

    result = PlainLabel(QString(), this, "verifyResult");
    result->setWordWrap(true);
    // Room for a verdict of two lines from the start, so that nothing moves as it changes.
    result->setMinimumHeight(2 * result->fontMetrics().lineSpacing());
    column->addWidget(result);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    markButton = buttons->addButton(QString::fromLatin1(kMarkVerifiedButton), QDialogButtonBox::AcceptRole);
    markButton->setObjectName(QStringLiteral("markVerified"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(given, &QLineEdit::textChanged, this, &VerifyKeyDialog::FollowText);
    // Run once before any typing, so the verdict and the button state match the empty field from
    // the start.
    FollowText();
}

FingerprintCheck VerifyKeyDialog::Check() const {
    // The typed text goes to CheckFingerprint as UTF-8 bytes.
    const QByteArray typed = given->text().toUtf8();
    return CheckFingerprint(fingerprint, std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
}

void VerifyKeyDialog::FollowText() {
    const FingerprintCheck check = Check();
    const char* text = check == FingerprintCheck::Match      ? kVerifyMatch
                       : check == FingerprintCheck::Mismatch ? kVerifyMismatch
                                                             : kVerifyIncomplete;
    result->setText(QString::fromLatin1(text));
    // Marking is possible only while the typed text matches.
    markButton->setEnabled(check == FingerprintCheck::Match);
}

bool AskToMarkVerified(QWidget* parent, const KeyRecord& key, const std::string& marksFile) {
    const std::string fingerprint = KeyFingerprint(key.key.get());
    VerifyKeyDialog dialog(key.owner + " <" + key.address + ">", fingerprint, parent);
    // The check is repeated after exec, so the key is marked only on a match, however the dialog
    // was accepted.
    if (dialog.exec() != QDialog::Accepted || dialog.Check() != FingerprintCheck::Match) return false;
    // The key's own fingerprint is passed for both fingerprint arguments, since the typed text has
    // just matched it.
    const VerifyOutcome outcome = VerifyAndMark(marksFile, key.address, fingerprint, fingerprint);
    if (outcome.Marked()) return true;
    Tell(parent, QMessageBox::Warning, kVerifyCaption, VerifyFailureText(outcome, marksFile));
    return false;
}

// ---------------------------------------------------------- backup, restore --

std::vector<std::string> RestoreKeyFromFile(QWidget* parent, const std::string& keyFolder) {
    const QString path = QFileDialog::getOpenFileName(parent, QString::fromLatin1(kRestoreCaption), QString(),
                                                      QString::fromLatin1(kPrivateKeyFilesFilter));
    // A cancelled file dialog ends the restore with nothing told and nothing written.
    if (path.isEmpty()) return {};
    // A nonzero result is an error number, shown through strerror after the folder's name.
    if (const int made = MakePrivateDirectories(keyFolder); made != 0) {
        Tell(parent, QMessageBox::Warning, kRestoreCaption,
             kCannotMakeKeyFolder + keyFolder + ": " + std::strerror(made));
        return {};
    }
    const KeyRestore restore = RestorePrivateKey(path.toStdString(), keyFolder, PromptOver(parent));
    const bool done = restore.status == KeyRestoreStatus::Restored;
    std::string text = KeyRestoreText(restore);
    // When the backup cannot be read, the text names the chosen file instead.
    if (restore.status == KeyRestoreStatus::CannotRead) text = kCannotReadKeyFile + path.toStdString();
    Tell(parent, done ? QMessageBox::Information : QMessageBox::Warning, kRestoreCaption, text);
    // restore.written is returned whatever the status.
    return restore.written;
}

void OfferBackup(QWidget* parent, const std::string& keyFolder, const std::string& address) {
    QMessageBox offer(QMessageBox::Question, QString::fromLatin1(kBackupCaption), QString::fromLatin1(kBackupOffer),
                      QMessageBox::NoButton, parent);
    QAbstractButton* now = offer.addButton(QString::fromUtf8(kBackUpNowButton), QMessageBox::AcceptRole);
    offer.addButton(QString::fromLatin1(kBackUpLaterButton), QMessageBox::RejectRole);
    offer.exec();
    // Any answer but the back-up button, closing the box included, ends without a backup.
    if (offer.clickedButton() != now) return;
    const QString folder = QFileDialog::getExistingDirectory(parent, QString::fromLatin1(kBackupFolderCaption));
    // A cancelled folder choice ends silently.
    if (folder.isEmpty()) return;
    const KeyBackup backup = BackUpKeyPair(keyFolder, address, folder.toStdString(), PromptOver(parent));
    Tell(parent, backup.status == KeyBackupStatus::Written ? QMessageBox::Information : QMessageBox::Warning,
         kBackupCaption, KeyBackupText(backup));
}

}  // namespace kalmo
