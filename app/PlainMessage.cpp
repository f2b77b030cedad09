/*
 * Shows message boxes that are built with an empty text, switched to plain text, and only then
 * given their text, so outside data never becomes markup; JoinedLines gathers several lines for
 * one box.
 */
#include "app/PlainMessage.h"

#include "app/AppTexts.h"
#include "app/EditText.h"

namespace kalmo {

void ShowPlainMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle), QString(), QMessageBox::Ok, parent);
    // The text is left out of the constructor and set only after this, so it is shown as plain
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

void ShowCoreMessage(QWidget* parent, const std::string& text) { ShowPlainMessage(parent, FromCoreText(text)); }

bool AskPlainQuestion(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle), QString(),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // A newline goes only between lines: {"a", "b"} gives "a\nb", and an empty list gives an
        // empty string.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace kalmo
