/*
 * Wraps the system clipboard. A cached hasText flag is refreshed only on the clipboard's
 * dataChanged signal and once at construction. Read returns the text up to its first NUL. Write
 * replaces the clipboard's data with the text and, for secret text, a hint entry. Clear empties
 * it. Each method does nothing, or returns nullopt, when there is no clipboard object.
 */
#include "app/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kalmo {

ClipboardText::ClipboardText(QObject* parent) : QObject(parent) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &ClipboardText::OnChanged);
        // This call sets hasText before any change is announced. Its Changed signal reaches no one
        // yet, since nothing can connect before the constructor returns.
        OnChanged();
    }
}

ClipboardText::~ClipboardText() = default;

void ClipboardText::OnChanged() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    hasText = data != nullptr && data->hasText();
    emit Changed();
}

std::optional<QString> ClipboardText::Read() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (data == nullptr || !data->hasText()) return std::nullopt;
    QString text = data->text();
    const qsizetype zero = text.indexOf(QChar(0));
    // Example: "ab\0cd" is read as "ab".
    if (zero >= 0) text.truncate(zero);
    return text;
}

void ClipboardText::Write(const QString& text, bool secret) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    // setMimeData hands this object to the clipboard, which owns it from then on.
    auto* data = new QMimeData;
    data->setText(text);
    if (secret) data->setData(QString::fromLatin1(kClipboardSecretHintFormat), QByteArray(kClipboardSecretHintValue));
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

void ClipboardText::Clear() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
}

}  // namespace kalmo
