// How text crosses between the edit boxes and the core. The core works on
// bytes; the boxes hold Unicode. Text goes in as UTF-8 whose line breaks are
// CR LF (the message layout's own), and comes back out with LF line breaks,
// the only kind an edit box keeps.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QPlainTextEdit;
class QTextDocument;

namespace kalmo {

// UTF-8 with every line break as CR LF. An existing CR LF stays one break.
std::string ToCoreText(const QString& text);

// Decodes UTF-8 (malformed sequences become U+FFFD) and turns every CR LF
// into LF.
QString FromCoreText(std::string_view bytes);

// The text of the box exactly as typed: line breaks as LF, non-breaking
// spaces kept (QPlainTextEdit::toPlainText would turn them into blanks).
QString PlainTextOf(const QPlainTextEdit& box);

// At most the first `limit` characters of the document (LF per line break),
// without copying the rest of a long text, even of one long line.
QString LeadingText(const QTextDocument& document, int limit);

// Overwrites the characters of a text the caller owns before it is dropped.
void WipeText(QString& text) noexcept;
void WipeText(std::string& text) noexcept;

}  // namespace kalmo
