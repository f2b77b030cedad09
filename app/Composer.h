// Writing and answering as in a mail program, for the main window: whom a
// message goes to (the recipient dialog with a copy for oneself ticked and
// the recent recipients first), the draft kept after Encrypt for Undo, the
// question before a typed text is lost, the status after Encrypt, and Reply.
//
// The rules behind it live in the core (cipher/RecipientChoice.h,
// road/Reply.h); what is remembered lives in the settings file
// (WindowPlace.h). The draft is held in memory only, wiped when dropped.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "dialogs/RecipientDialog.h"

namespace kalmo {

class MainDialog;
struct DecryptOutcome;
struct VerifiedKeys;

// Whom a decrypted message went to, and who proved to have sent it (empty
// unless its signature was verified).
std::vector<std::string> MessageRecipients(const DecryptOutcome& outcome);
std::string VerifiedSigner(const DecryptOutcome& outcome);

class Composer {
public:
    explicit Composer(MainDialog& window) : window(window) {}
    ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // Encrypt's recipients: the dialog, with the copy for oneself and a
    // reply's recipients ticked; asks before a message only the user can
    // read. The choice is remembered. nullopt when the user gave none. The
    // boxes' subject and text are kept as the draft Encrypted will keep.
    std::optional<std::vector<std::string>> ChooseRecipients();

    // The block (chars characters in the box, or these parts of it)
    // replaced the draft in the box: Undo brings the draft back until the
    // boxes are edited; the line under the subject says how long the block
    // is, the status that it is ready, and it is copied at once when the
    // settings say so.
    void Encrypted(qsizetype chars, const QStringList& parts);
    // Copy on a block in parts: the next part onto the clipboard (the first
    // after the last), told in the status. False when the box holds no
    // parts just made.
    bool CopyNextPart();
    // A message was read into the boxes: Reply may answer it.
    void Decrypted(const DecryptOutcome& outcome);
    // Its text is in the box: the line under the subject tells whether its
    // sender is proven, until the text is edited.
    void ShowVerdict(const DecryptOutcome& outcome);
    // Either box changed: a kept draft is dropped, unless the change is the
    // composer's own.
    void Edited();

    // Undo right after Encrypt: the draft back in the boxes. False when no
    // draft is kept.
    bool Undo();
    bool HoldsDraft() const { return kept; }
    // The key the message just chosen for is to be signed with: its address,
    // empty for none.
    const std::string& ChosenSigner() const { return pendingSigner; }
    // The shape the block of that message is to take.
    const BlockShape& ChosenShape() const { return pendingShape; }

    // Reply: the subject marked "Re: ", the text box empty or the message
    // quoted, and the message's other recipients to be ticked at Encrypt.
    void Reply();
    bool CanReply() const { return replyTo.has_value(); }

    // True when closing may go ahead: nothing typed is unsent, or the user
    // chose to discard it.
    bool MayClose();

private:
    void Drop();
    // The user's verified-key marks, as the file holds them now.
    VerifiedKeys Marks() const;
    void RememberChoice(const std::vector<std::string>& chosen, const std::vector<std::string>& own);

    MainDialog& window;
    std::string pendingSigner;
    BlockShape pendingShape;
    QString pendingSubject;
    QString pendingText;
    QString draftSubject;
    QString draftText;
    bool kept = false;
    // The parts of the block just made, while the box shows them unedited,
    // and the one Copy takes next.
    QStringList parts;
    qsizetype nextPart = 0;
    bool filling = false;
    // The message read last: its recipients and proven sender, while Reply
    // applies; then the answer's recipients, until Encrypt takes them.
    std::optional<std::vector<std::string>> replyTo;
    std::string replySigner;
    std::vector<std::string> answerTo;
};

}  // namespace kalmo
