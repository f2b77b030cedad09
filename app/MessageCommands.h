// The window's two message commands, Encrypt and Decrypt, and the long work
// they run: each takes the text box (and the subject box), works off the
// window's thread with progress and Cancel (LongWork.h), and puts its result
// back into the boxes or tells why there is none. While one works the
// window takes no other command, and closing the window waits for it: the
// work is cancelled and the window ends after.
//
// A public key's text that Decrypt is pressed on is offered for import
// instead. What a decrypted message says of itself (names, the subject) is
// shown with visible control marks and as plain text, never obeyed.
#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/BoxText.h"
#include "armour/BlockParts.h"
#include "road/Commands.h"

class QString;

namespace kalmo {

class MainDialog;
struct BlockShape;
struct WorkProgress;

// A block made, as the text box is to show it: whole, or its parts one after
// another (each also kept on its own, for copying one at a time); or why the
// parts asked for cannot be made (then nothing is shown).
struct MadeBlock {
    QString box;
    QStringList parts;
    SplitFault splitFault = SplitFault::None;
};

// The block in the shape asked for: split into parts when that was asked
// and the block is longer than one part.
MadeBlock ShapeBlock(std::string_view block, const BlockShape& shape);

class MessageCommandRunner {
public:
    explicit MessageCommandRunner(MainDialog& window) : window(window) {}

    void Encrypt();
    void Decrypt();
    // The end of Decrypt, on the window's thread: tells a failure, or puts
    // the subject and the text (`pieces`, wiped here) into the boxes and
    // tells what the message's end said of it (cut at NUL bytes, text after
    // the message's end).
    void ShowDecrypted(DecryptOutcome& outcome, QStringList& pieces);

    bool Busy() const noexcept { return busy; }
    // Closing the window asks: the running work is cancelled, and the
    // window is closed with `result` once it has ended.
    void CloseWhenDone(int result);

    // Puts a text into the text box, refusing one that does not fit with
    // tooLargeMessage. False when refused.
    bool PutText(const QStringList& pieces, std::uint64_t bytes, std::uint64_t lines, const char* tooLargeMessage);

private:
    // Runs work off the window's thread with the commands held back; false
    // when cancelled or the window is to close.
    bool RunWork(const char* label, std::uint64_t total, const std::function<void(WorkProgress&)>& work);
    // Decrypts text off the window's thread into a new collector.
    bool RunDecrypt(const QString& text, std::optional<BoxTextCollector>& collected, DecryptOutcome& streamed);
    // A pasted public key file text (and no message block): offers to import
    // it. True when the text was such a key.
    bool OfferKeyImport(const std::string& pasted);
    void ShowEncrypted(const EncryptOutcome& outcome, MadeBlock& made);
    // True (after closing the window) when a close waited for the work.
    bool ClosedMeanwhile();

    MainDialog& window;
    bool busy = false;
    bool closePending = false;
    int closeResult = 0;
    WorkProgress* work = nullptr;
};

}  // namespace kalmo
