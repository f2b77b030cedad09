#include "dialogs/KeyImportPrompt.h"

#include <QFile>
#include <QMessageBox>

#include <cstring>

#include "dialogs/PassphraseDialog.h"
#include "keys/KeyExchange.h"
#include "keys/KeyTexts.h"
#include "platform/Home.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

// Every text here holds names from outside (an owner, an address, a file
// name): it is shown as plain text, never read as markup.
void Tell(QWidget* parent, QMessageBox::Icon icon, const std::string& text) {
    QMessageBox box(icon, QString::fromLatin1(kImportKeyCaption), QString::fromStdString(text), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    // Fingerprints are read out and compared: they can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

// Yes or No, No by default.
bool Ask(QWidget* parent, const std::string& text, const char* question) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kImportKeyCaption),
                    QString::fromStdString(text) + QStringLiteral("\n\n") + QString::fromLatin1(question),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box.exec() == QMessageBox::Yes;
}

// The private key of the folder for the address is unlocked through the
// passphrase dialog, to compare the imported key with its public half.
Keychain::PassphrasePrompt PromptOver(QWidget* parent) {
    return [parent](const std::string& keyText) { return PassphraseDialog::Ask(parent, keyText); };
}

}  // namespace

std::string ImportKeyText(QWidget* parent, std::string_view text, const std::string& keyFolder) {
    KeyImportRequest request{false, false, PromptOver(parent)};
    KeyImport import = CheckKeyText(text);
    if (import.status == KeyImportStatus::DomainKeyNotAsked) {
        const std::string offered = kDomainKeyOffered + import.address + "\n" + kOwnerLine + import.owner + "\n" +
                                    kFingerprintLine + import.fingerprint + "\n\n" + kDomainKeyMeaning;
        if (!Ask(parent, offered, kDomainKeyQuestion)) return {};
        request.domain = true;
        import = CheckKeyText(text, true);
    }
    if (import.status == KeyImportStatus::Imported) {
        if (const int made = MakePrivateDirectories(keyFolder); made != 0) {
            Tell(parent, QMessageBox::Warning, kCannotMakeKeyFolder + keyFolder + ": " + std::strerror(made));
            return {};
        }
        import = ImportPublicKey(text, keyFolder, request);
        if (import.status == KeyImportStatus::DifferentKeyPresent) {
            if (!Ask(parent, KeyImportText(import), kReplaceKeyQuestion)) return {};
            request.replace = true;
            import = ImportPublicKey(text, keyFolder, request);
        }
    }
    std::string told = KeyImportText(import);
    if (const std::string warning = KeyImportWarning(import); !warning.empty()) told += "\n\n" + warning;
    Tell(parent, import.Done() ? QMessageBox::Information : QMessageBox::Warning, told);
    return import.Written() ? import.path : std::string();
}

std::string ImportKeyFile(QWidget* parent, const std::string& path, const std::string& keyFolder) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        Tell(parent, QMessageBox::Warning, kCannotReadKeyFile + path + ": " + file.errorString().toStdString());
        return {};
    }
    QByteArray bytes = file.read(static_cast<qint64>(kMaxKeyImportText));
    const std::string written =
        ImportKeyText(parent, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), keyFolder);
    SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return written;
}

}  // namespace kalmo
