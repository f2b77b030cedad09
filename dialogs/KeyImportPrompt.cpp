#include "dialogs/KeyImportPrompt.h"

#include <QFile>
#include <QMessageBox>

#include <cstring>

#include "keys/KeyExchange.h"
#include "platform/Home.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

void Tell(QWidget* parent, QMessageBox::Icon icon, const std::string& text) {
    QMessageBox box(icon, QString::fromLatin1(kImportKeyCaption), QString::fromStdString(text), QMessageBox::Ok,
                    parent);
    // Fingerprints are read out and compared: they can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool AskReplace(QWidget* parent, const KeyImport& refused) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kImportKeyCaption),
                    QString::fromStdString(KeyImportText(refused)) + QStringLiteral("\n\n") +
                        QString::fromLatin1(kReplaceKeyQuestion),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

std::string ImportKeyText(QWidget* parent, std::string_view text, const std::string& keyFolder) {
    KeyImport import = CheckKeyText(text);
    if (import.status == KeyImportStatus::Imported) {
        if (const int made = MakePrivateDirectories(keyFolder); made != 0) {
            Tell(parent, QMessageBox::Warning, kCannotMakeKeyFolder + keyFolder + ": " + std::strerror(made));
            return {};
        }
        import = ImportPublicKey(text, keyFolder, false);
        if (import.status == KeyImportStatus::DifferentKeyPresent && AskReplace(parent, import))
            import = ImportPublicKey(text, keyFolder, true);
        else if (import.status == KeyImportStatus::DifferentKeyPresent)
            return {};
    }
    Tell(parent, import.Done() ? QMessageBox::Information : QMessageBox::Warning, KeyImportText(import));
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
