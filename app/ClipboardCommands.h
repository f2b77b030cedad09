// Text in and out of the window: Paste and Copy between the clipboard and
// the text box, Quick wipe, and public key files (".pubrsa") dropped on the
// window, which are imported into the key folder.
#pragma once

#include <string>
#include <vector>

class QMimeData;
class QPlainTextEdit;
class QWidget;

namespace kalmo {

class ClipboardClearing;
class ClipboardText;
class MessageCommandRunner;

// The clipboard's text into the text box (through the runner, which refuses
// a text the box cannot hold). Nothing when the clipboard holds no text.
// True when the text was put into the box.
bool PasteFromClipboard(ClipboardText& clipboard, MessageCommandRunner& runner);
// The text box's text onto the clipboard; a text that is not an armoured
// block is a message in clear: it is kept out of clipboard histories and
// cleared again after the settings' delay.
void CopyToClipboard(const QPlainTextEdit& box, ClipboardText& clipboard, ClipboardClearing& clearing);

// The local ".pubrsa" files among dropped data; none without a key folder.
std::vector<std::string> DroppedKeyFiles(const QMimeData* data, const std::string& keyDir);
// Imports each file into keyDir, asking over parent; the paths written.
std::vector<std::string> ImportDroppedKeyFiles(QWidget* parent, const std::vector<std::string>& files,
                                               const std::string& keyDir);

}  // namespace kalmo
