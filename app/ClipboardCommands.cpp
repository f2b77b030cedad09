/*
 * Moves text between the clipboard and the text box and takes in dropped key files. Paste hands
 * the clipboard's text to the runner as one piece, with its size and line count. Copy writes the
 * box's text, marked secret unless it contains an armoured block, and arms the clearing for secret
 * text. Dropped ".pubrsa" URLs are filtered and then imported one at a time.
 */
#include "app/ClipboardCommands.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/ClipboardClearing.h"
#include "app/ClipboardText.h"
#include "app/EditText.h"
#include "app/MessageCommands.h"
#include "armour/ArmouredBlock.h"
#include "dialogs/KeyImportPrompt.h"
#include "keys/KeyFileDirectory.h"
#include "keys/KeyGen.h"

namespace kalmo {

bool PasteFromClipboard(ClipboardText& clipboard, MessageCommandRunner& runner) {
    std::optional<QString> text = clipboard.Read();
    if (!text) return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(text->size());
    // The runner decides whether the text fits and shows kMsgClipboardTooLarge when it does not.
    const bool put = runner.PutText({*text}, bytes, static_cast<std::uint64_t>(text->count(QLatin1Char('\n'))),
                                    kMsgClipboardTooLarge);
    // A text the clipboard still shares holds no copy of our own to wipe
    // (wiping would copy it first); one cut at a zero character does.
    if (text->isDetached())
        WipeText(*text);
    else
        text->clear();
    return put;
}

void CopyToClipboard(const QPlainTextEdit& box, ClipboardText& clipboard, ClipboardClearing& clearing) {
    QString text = PlainTextOf(box);
    if (text.isEmpty()) return;
    const QByteArray utf8 = text.toUtf8();
    // The search runs over the UTF-8 form. Text holding an armoured block is not secret, so it
    // gets no hint and no clearing.
    const bool secret =
        !FindArmouredBlock(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))).found;
    clipboard.Write(text, secret);
    // Only secret text is armed; a block stays on the clipboard until something replaces it.
    if (secret) clearing.Arm(text, ClipboardClearSeconds());
    WipeText(text);
}

std::vector<std::string> DroppedKeyFiles(const QMimeData* data, const std::string& keyDir) {
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls() || keyDir.empty()) return files;
    for (const QUrl& url : data->urls()) {
        // The suffix test ignores case, so "KEY.PUBRSA" counts. Non-local URLs are skipped.
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(kPublicKeySuffix), Qt::CaseInsensitive))
            files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

std::vector<std::string> ImportDroppedKeyFiles(QWidget* parent, const std::vector<std::string>& files,
                                               const std::string& keyDir) {
    std::vector<std::string> written;
    for (const std::string& file : files) {
        std::string path = ImportKeyFile(parent, file, keyDir);
        // An empty path means nothing was written for that file, and it is left out of the result.
        if (!path.empty()) written.push_back(std::move(path));
    }
    return written;
}

}  // namespace kalmo
