// The window's message boxes. Their texts often carry outside data (a
// name, an address, a subject, a file name), so a box always shows its text
// as plain text: no string from outside is ever read as markup.
#pragma once

#include <QMessageBox>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace kalmo {

// A warning box with an OK button, shown modally over parent.
void ShowPlainMessage(QWidget* parent, const QString& text);
// The same for a text of the core (UTF-8, LF line ends).
void ShowCoreMessage(QWidget* parent, const std::string& text);
// A question with Yes (the default) and No; true for Yes.
bool AskPlainQuestion(QWidget* parent, const QString& text);

// One line each, for one message box.
std::string JoinedLines(const std::vector<std::string>& lines);

}  // namespace kalmo
