#include "app/EditText.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "platform/Platform.h"

namespace kalmo {

namespace {

// The document's own separators for paragraphs and for soft line breaks
// (Shift+Enter) both end a line of the message.
QString WithLfBreaks(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

std::string ToCoreText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(utf8.size()) + static_cast<std::size_t>(text.count(QLatin1Char('\n'))));
    char previous = 0;
    for (const char c : utf8) {
        if (c == '\n' && previous != '\r') out.push_back('\r');
        out.push_back(c);
        previous = c;
    }
    return out;
}

QString FromCoreText(std::string_view bytes) {
    std::string lf;
    lf.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        lf.push_back(bytes[i]);
    }
    QString text = QString::fromUtf8(lf.data(), static_cast<qsizetype>(lf.size()));
    SecureWipe(lf.data(), lf.size());
    return text;
}

QString PlainTextOf(const QPlainTextEdit& box) { return WithLfBreaks(box.document()->toRawText()); }

QString LeadingText(const QTextDocument& document, int limit) {
    // A selection copies only its own characters, however long the line
    // they lie in; the document's last position is the end mark, not text.
    QTextCursor cursor(document.begin());
    cursor.setPosition(std::min(limit, std::max(0, document.characterCount() - 1)), QTextCursor::KeepAnchor);
    return WithLfBreaks(cursor.selectedText());
}

void WipeText(QString& text) noexcept {
    // data() detaches a shared text first, so only this copy is overwritten.
    if (!text.isEmpty()) SecureWipe(text.data(), sizeof(QChar) * static_cast<std::size_t>(text.size()));
    text.clear();
}

void WipeText(std::string& text) noexcept { SecureWipe(text); }

}  // namespace kalmo
