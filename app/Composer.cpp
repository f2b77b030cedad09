/*
 * Carries the main window's write-and-answer flow. ChooseRecipients runs the recipient dialog,
 * stores the choice in the settings, and holds the boxes' subject and text as pending. Encrypted
 * turns that pending text into the kept draft that Undo brings back, and stores the parts
 * CopyNextPart cycles through. Edited drops the draft once the user changes a box, but not while
 * the composer fills the boxes itself (filling). Decrypted records the read message's recipients
 * and verified signer so that Reply can prepare an answer, whose recipients (answerTo) are ticked
 * at the next ChooseRecipients; every drop wipes the held texts before clearing them.
 */
#include "app/Composer.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/EditText.h"
#include "app/MainDialog.h"
#include "app/PlainMessage.h"
#include "app/SignatureView.h"
#include "app/WindowPlace.h"
#include "armour/BlockParts.h"
#include "cipher/RecipientChoice.h"
#include "dialogs/RecipientDialog.h"
#include "keys/Keychain.h"
#include "keys/SigningKeys.h"
#include "keys/VerifiedKeys.h"
#include "platform/Platform.h"
#include "road/Commands.h"
#include "road/Reply.h"
#include "widgets/VerdictLine.h"

namespace kalmo {

namespace {

// How many recent recipients are remembered.
constexpr std::size_t kRecentRecipients = 20;

QString Latin(const char* text) { return QString::fromLatin1(text); }

// Membership is tested with IsOwnAddress, so an address the list already holds by that test, such
// as oneself among a reply's recipients, is not added a second time.
void AddOnce(std::vector<std::string>& list, const std::string& address) {
    if (!IsOwnAddress(list, address)) list.push_back(address);
}

// The dialog's rows: every public key here, the own ones marked, the copy
// for oneself and the reply's recipients ticked, the recent ones ranked.
std::vector<RecipientRow> RowsFor(const Keychain& keychain, const VerifiedKeys& marks,
                                  const std::vector<std::string>& own, const std::vector<std::string>& ticked) {
    // row.recent is the address's place in this list, 0 for the most recent; e.g. an address third
    // in the list gets 2. An address not in the list keeps RecipientRow's default value.
    const std::vector<std::string> recent = ProgramByteList(kSettingsRecentRecipients, kRecentRecipients);
    std::vector<RecipientRow> rows;
    for (RecipientCandidate& candidate : RecipientCandidates(keychain)) {
        RecipientRow row;
        row.address = std::move(candidate.address);
        row.owner = std::move(candidate.owner);
        row.bits = candidate.bits;
        row.fingerprint = std::move(candidate.fingerprint);
        row.unusable = RsaKeyFaultText(candidate.fault);
        // The marks are read fresh for each dialog pass, and a key counts as verified only when
        // both its address and its fingerprint match a mark.
        row.verified = IsVerified(marks, row.address, row.fingerprint);
        row.self = IsOwnAddress(own, row.address);
        row.ticked = IsOwnAddress(ticked, row.address);
        for (std::size_t i = 0; i < recent.size(); ++i) {
            if (recent[i] == row.address) {
                row.recent = static_cast<int>(i);
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::vector<std::string> MessageRecipients(const DecryptOutcome& outcome) { return outcome.entryNames; }

// Messages carry no proof of their sender yet; once they do, the proven
// signer's address comes from the outcome here, and Reply ticks it first.
std::string VerifiedSigner(const DecryptOutcome& outcome) {
    return outcome.signature.verdict == SignatureVerdict::Verified ? outcome.signature.signer : std::string();
}

// Drop wipes the draft and the pending texts, so they do not outlive the composer in memory.
Composer::~Composer() { Drop(); }

// Reads the file on every call, so marks changed while the program runs count at once.
VerifiedKeys Composer::Marks() const { return ReadVerifiedKeys(VerifiedKeysPath(window.Home())).verified; }

// pendingSigner and pendingShape are left alone, so ChosenSigner and ChosenShape stay valid after
// a drop.
void Composer::Drop() {
    parts.clear();
    WipeText(pendingSubject);
    WipeText(pendingText);
    WipeText(draftSubject);
    WipeText(draftText);
    pendingSubject.clear();
    pendingText.clear();
    draftSubject.clear();
    draftText.clear();
    kept = false;
}

namespace {

// The keys one can sign with, each named as the recipient list names a key.
std::vector<SignerOffer> SignerOffers(const Keychain& keychain) {
    std::vector<SignerOffer> offers;
    for (const std::string& address : SigningKeyAddresses(keychain))
        offers.push_back({address, SignerName(keychain, address)});
    return offers;
}

// The signer the dialog selects: the one chosen last (kNoSigner: none),
// else the only key there is, else one's own key ("Me").
std::string PreferredSigner(const std::vector<SignerOffer>& signers, const std::string& self) {
    // An empty list means nothing was ever chosen. A stored kNoSigner records an explicit choice
    // of no signing, which must not fall back to the only key or to one's own.
    const std::vector<std::string> remembered = ProgramByteList(kSettingsSigner, 1);
    if (!remembered.empty()) return remembered.front() == kNoSigner ? std::string() : remembered.front();
    if (signers.size() == 1) return signers.front().address;
    return self;
}

// The shape chosen last (the dialog brings a size of parts into the range
// parts take).
BlockShape RememberedShape() {
    BlockShape shape;
    shape.compact = ProgramFlag(kSettingsCompact, false);
    shape.split = ProgramFlag(kSettingsSplit, false);
    // The remembered size is capped at kMaxPartChars and defaults to BlockShape's own partChars.
    shape.partChars = ProgramWholeNumber(kSettingsPartChars, static_cast<int>(kMaxPartChars), shape.partChars);
    return shape;
}

void RememberShape(const BlockShape& shape) {
    SetProgramSetting(kSettingsCompact, shape.compact);
    SetProgramSetting(kSettingsSplit, shape.split);
    SetProgramSetting(kSettingsPartChars, shape.partChars);
}

}  // namespace

std::optional<std::vector<std::string>> Composer::ChooseRecipients() {
    const Keychain& keychain = window.GetKeychain();
    const std::vector<std::string> own = OwnAddresses(keychain);
    // The ticks start from a reply's recipients (empty unless Reply prepared an answer), and the
    // copy to oneself is added when an own address is known and the setting allows it, which it
    // does by default.
    std::vector<std::string> ticked = answerTo;
    const SelfChoice self = ChooseSelf(own, ProgramByteList(kSettingsSelfAddress, 1).empty()
                                                ? std::string()
                                                : ProgramByteList(kSettingsSelfAddress, 1).front());
    if (!self.address.empty() && ProgramFlag(kSettingsCopyToSelf, true)) AddOnce(ticked, self.address);
    const std::vector<SignerOffer> signers = SignerOffers(keychain);
    std::string signer = PreferredSigner(signers, self.address);
    BlockShape shape = RememberedShape();
    // The loop reopens the dialog with the user's last choices when the user declines to send a
    // message only they can read; closing the dialog ends it with nullopt.
    for (;;) {
        std::optional<RecipientChoice> chosen =
            RecipientDialog::ChooseAndSign(&window, RowsFor(keychain, Marks(), own, ticked), signers, signer, shape);
        if (!chosen) return std::nullopt;
        if (!OnlySelf(keychain, chosen->addresses) || AskPlainQuestion(&window, Latin(kMsgOnlySelf))) {
            RememberChoice(chosen->addresses, own);
            // The signer is stored only when there were keys to offer; an empty choice is stored
            // as kNoSigner.
            if (!signers.empty()) SetProgramByteList(kSettingsSigner, {chosen->signer.empty() ? kNoSigner : chosen->signer});
            // Drop must come before the pending texts are set, because it wipes them; it also
            // wipes an older kept draft and forgets old parts.
            Drop();
            pendingSigner = chosen->signer;
            pendingShape = chosen->shape;
            RememberShape(pendingShape);
            pendingSubject = window.SubjectBox()->text();
            pendingText = PlainTextOf(*window.TextBox());
            return std::move(chosen->addresses);
        }
        ticked = std::move(chosen->addresses);
        // On the next pass an empty signer is handed to the dialog as kNoSigner.
        signer = chosen->signer.empty() ? std::string(kNoSigner) : chosen->signer;
        shape = chosen->shape;
    }
}

// The first own address ticked becomes the remembered self address; other addresses go to the
// front of the recent list in the order chosen, followed by earlier entries not chosen again,
// added only while the list holds fewer than kRecentRecipients. E.g. chosen {me, a, b} with
// earlier {b, c, d} gives {a, b, c, d}.
void Composer::RememberChoice(const std::vector<std::string>& chosen, const std::vector<std::string>& own) {
    std::vector<std::string> recent;
    bool selfTicked = false;
    for (const std::string& address : chosen) {
        if (IsOwnAddress(own, address)) {
            if (!selfTicked) SetProgramByteList(kSettingsSelfAddress, {address});
            selfTicked = true;
        } else {
            recent.push_back(address);
        }
    }
    // Unticking the own key turns the copy off; ticking it turns it on.
    if (!own.empty()) SetProgramSetting(kSettingsCopyToSelf, selfTicked);
    for (const std::string& earlier : ProgramByteList(kSettingsRecentRecipients, kRecentRecipients)) {
        bool again = false;
        for (const std::string& address : recent) again = again || address == earlier;
        if (!again && recent.size() < kRecentRecipients) recent.push_back(earlier);
    }
    SetProgramByteList(kSettingsRecentRecipients, recent);
}

// The pending texts become the kept draft after the previous draft is wiped, and they are cleared
// after the move. Reply state is cleared so that the next Encrypt does not tick the old answer's
// recipients.
void Composer::Encrypted(qsizetype chars, const QStringList& made) {
    WipeText(draftSubject);
    WipeText(draftText);
    draftSubject = std::move(pendingSubject);
    draftText = std::move(pendingText);
    pendingSubject.clear();
    pendingText.clear();
    kept = true;
    replyTo.reset();
    answerTo.clear();
    parts = made;
    nextPart = 0;
    const QString compact = Latin(pendingShape.compact ? kLineCompact : "");
    // No parts means one whole block, described by its length; otherwise the line gives the count
    // and the part size.
    if (parts.isEmpty()) {
        window.MessageLine()->Show(VerdictLine::Tone::Neutral, Latin(kLineBlockLength).arg(chars).arg(compact),
                                   Latin(pendingShape.compact ? kCompactTip : kLineFillerTip));
    } else {
        window.MessageLine()->Show(VerdictLine::Tone::Neutral,
                                   Latin(kLineParts).arg(parts.size()).arg(pendingShape.partChars).arg(compact),
                                   Latin(kSplitTip));
    }
    // The boxes now hold the block, not typed text, so MayClose does not ask about them.
    window.TextBox()->document()->setModified(false);
    window.SubjectBox()->setModified(false);
    const bool copy = ProgramFlag(kSettingsCopyAfterEncrypt, false);
    if (copy) {
        window.OnCopy();
        if (!parts.isEmpty()) return;  // the status names the part copied
    }
    window.ShowStatusNote(Latin(copy              ? kStatusBlockCopied
                                : parts.isEmpty() ? kStatusBlockReady
                                                  : kStatusPartsReady));
}

// Parts are copied in turn and wrap round: with 3 parts, successive calls copy parts 1, 2, 3, then
// 1 again, and the status shows them 1-based against the total.
bool Composer::CopyNextPart() {
    if (parts.isEmpty()) return false;
    const qsizetype at = nextPart;
    window.CopyBlockText(parts[at]);
    nextPart = (at + 1) % parts.size();
    window.ShowStatusNote(Latin(kStatusPartCopied).arg(at + 1).arg(parts.size()));
    return true;
}

// The boxes now hold the read message, so any kept draft is dropped. replyTo is set even when the
// list is empty, which is enough for CanReply.
void Composer::Decrypted(const DecryptOutcome& outcome) {
    Drop();
    replyTo = MessageRecipients(outcome);
    replySigner = VerifiedSigner(outcome);
    answerTo.clear();
    window.TextBox()->document()->setModified(false);
    window.SubjectBox()->setModified(false);
}

void Composer::ShowVerdict(const DecryptOutcome& outcome) {
    const SignatureCheck& check = outcome.signature;
    // A signature counts as proven only when it checked out and the user has also marked that
    // signer's address and fingerprint as verified.
    const bool verified =
        check.verdict == SignatureVerdict::Verified && IsVerified(Marks(), check.signer, check.fingerprint);
    const SignatureShown shown = ShowSignature(check, window.GetKeychain(), verified);
    window.MessageLine()->Show(shown.tone, shown.text, shown.more);
}

// While filling is set (during Undo's own writes into the boxes), nothing is cleared. Any other
// edit clears the message line and the parts, so CopyNextPart returns false; if a draft is kept,
// it is dropped and the status cleared.
void Composer::Edited() {
    // The line told of the text as it was read or made.
    if (!filling && !window.MessageLine()->isHidden()) window.MessageLine()->Clear();
    if (!filling) parts.clear();
    if (filling || !kept) return;
    Drop();
    window.ShowStatusNote(QString());
}

bool Composer::Undo() {
    if (!kept) return false;
    // Without filling, the first setText would reach Edited, which would drop and wipe draftText
    // before it is put back.
    filling = true;
    window.SubjectBox()->setText(draftSubject);
    window.TextBox()->setPlainText(draftText);
    filling = false;
    // The text is a draft again: it may still need sending.
    window.TextBox()->document()->setModified(true);
    // The boxes now hold the draft, so the held copies are wiped.
    Drop();
    window.ShowStatusNote(QString());
    return true;
}

// Works once per read message: replyTo is reset, so CanReply turns false until the next Decrypted.
void Composer::Reply() {
    if (!replyTo) return;
    answerTo = ReplyRecipients(window.GetKeychain(), *replyTo, replySigner);
    replyTo.reset();
    QString subject = FromCoreText(ReplySubject(window.SubjectBox()->text().toUtf8().toStdString()));
    QString text;
    // The quote goes through the core's CR LF form and back, and both byte copies are wiped
    // afterwards.
    if (ProgramFlag(kSettingsQuoteInReply, false)) {
        std::string old = ToCoreText(PlainTextOf(*window.TextBox()));
        std::string quoted = QuotedText(old);
        text = FromCoreText(quoted);
        WipeText(old);
        WipeText(quoted);
    }
    Drop();
    window.SubjectBox()->setText(subject);
    window.TextBox()->setPlainText(text);
    WipeText(text);
    window.TextBox()->document()->setModified(false);
    window.TextBox()->moveCursor(QTextCursor::End);
    window.TextBox()->setFocus(Qt::OtherFocusReason);
    window.ShowStatusNote(Latin(kStatusReplying));
}

// Asks only when a box was edited since it was last marked unmodified and something is still in
// the boxes; Cancel is the default button, so pressing Enter keeps the text.
bool Composer::MayClose() {
    const bool typed = window.TextBox()->document()->isModified() || window.SubjectBox()->isModified();
    const bool holds = !window.TextBox()->document()->isEmpty() || !window.SubjectBox()->text().isEmpty();
    if (!typed || !holds) return true;
    QMessageBox box(QMessageBox::Warning, Latin(kAppTitle), Latin(kMsgDiscardDraft),
                    QMessageBox::Discard | QMessageBox::Cancel, &window);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Discard;
}

}  // namespace kalmo
