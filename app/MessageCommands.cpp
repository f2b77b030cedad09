#include "app/MessageCommands.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/EditText.h"
#include "app/LongWork.h"
#include "app/MainDialog.h"
#include "app/PlainMessage.h"
#include "armour/ArmouredBlock.h"
#include "armour/BlockParts.h"
#include "cipher/RecipientKeys.h"
#include "dialogs/KeyImportPrompt.h"
#include "keys/KeyExchange.h"
#include "platform/Platform.h"
#include "road/Cleartext.h"
#include "road/RoadMessages.h"

namespace kalmo {

namespace {

// A text longer than this is no public key file's text.
constexpr qsizetype kKeyTextLookLimit = qsizetype{1} << 20;

QString Latin(const char* text) { return QString::fromLatin1(text); }

}  // namespace

void MessageCommandRunner::CloseWhenDone(int result) {
    closePending = true;
    closeResult = result;
    if (work != nullptr) work->cancelled = true;
}

bool MessageCommandRunner::ClosedMeanwhile() {
    if (!closePending) return false;
    window.done(closeResult);
    return true;
}

bool MessageCommandRunner::PutText(const QStringList& pieces, std::uint64_t bytes, std::uint64_t lines,
                                   const char* tooLargeMessage) {
    if (!FitsInTextBox(bytes, lines, AvailableMemory())) {
        ShowPlainMessage(&window, Latin(tooLargeMessage));
        return false;
    }
    FillTextBox(&window, Latin(kProgressFilling), *window.TextBox(), pieces);
    return true;
}

bool MessageCommandRunner::RunWork(const char* label, std::uint64_t total,
                                   const std::function<void(WorkProgress&)>& run) {
    WorkProgress progress;
    progress.total = total;
    busy = true;
    work = &progress;
    window.RefreshCommandStates();
    QPlainTextEdit* text = window.TextBox();
    const bool readOnly = text->isReadOnly();
    text->setReadOnly(true);
    window.SubjectBox()->setReadOnly(true);
    const bool finished = RunOffThread(&window, Latin(label), progress, [&] { run(progress); });
    text->setReadOnly(readOnly);
    window.SubjectBox()->setReadOnly(false);
    work = nullptr;
    busy = false;
    window.RefreshCommandStates();
    return finished && !closePending;
}

void MessageCommandRunner::Encrypt() {
    if (busy) return;
    QString text = PlainTextOf(*window.TextBox());
    if (text.isEmpty()) {
        ShowCoreMessage(&window, kMsgEnterMessage);
        return;
    }
    EncryptRequest request;
    request.subject = TrimSubject(window.SubjectBox()->text().toUtf8().toStdString());
    // Refused before the recipients are chosen rather than after.
    RoadMessage refused = SubjectRefusal(request.subject);
    if (refused == RoadMessage::None && !HasPublicKey(window.GetKeychain())) refused = RoadMessage::NoPublicKeys;
    std::optional<std::vector<std::string>> chosen;
    if (refused == RoadMessage::None) chosen = window.Compose().ChooseRecipients();
    if (refused != RoadMessage::None || !chosen || chosen->empty()) {
        WipeText(text);
        if (refused != RoadMessage::None) ShowCoreMessage(&window, RoadMessageText(refused, {}));
        return;
    }
    request.addresses = std::move(*chosen);
    request.ticks = window.Ticks();
    // The key to sign with is unlocked here, on the window's thread: the
    // work below never asks.
    const KeyRecord* signer = nullptr;
    if (const std::string& address = window.Compose().ChosenSigner(); !address.empty()) {
        (void)window.UnlockKeys({address}, MainDialog::AskReason::Sign);
        signer = window.GetKeychain().FindPrivateKey(address);
        if (signer == nullptr) {
            WipeText(text);
            ShowCoreMessage(&window, kMsgSignerLocked);
            return;
        }
    }

    const BlockShape shape = window.Compose().ChosenShape();
    if (shape.compact) request.filler = Filler::Compact;

    // The text is turned into the message's bytes, encrypted (and split
    // into parts) and the block turned back into the box's text, all off the
    // window's thread.
    EncryptOutcome outcome;
    MadeBlock made;
    const bool finished =
        RunWork(kProgressEncrypting, static_cast<std::uint64_t>(text.size()), [&](WorkProgress& progress) {
            std::string coreText = ToCoreText(text);
            progress.total = coreText.size();
            std::string block;
            request.fillerSeed = GetTickCount();
            RewindableReader reader = RewindableProgressReader(coreText, progress);
            request.signer = signer;
            request.rewind = reader.rewind;
            outcome = EncryptStream(window.GetKeychain(), window.Generator(), request, reader.read,
                                    [&block](std::string_view bytes) {
                                        block.append(bytes);
                                        return true;
                                    });
            if (outcome.ok) made = ShapeBlock(block, shape);
            WipeText(coreText);
        });
    WipeText(text);
    WipeText(request.subject);
    if (ClosedMeanwhile() || !finished) return;
    ShowEncrypted(outcome, made);
}

MadeBlock ShapeBlock(std::string_view block, const BlockShape& shape) {
    MadeBlock made;
    if (shape.split) {
        const std::size_t most = static_cast<std::size_t>(std::max(shape.partChars, 0));
        BlockSplit split = SplitBlock(block, most);
        made.splitFault = split.fault;
        if (split.fault != SplitFault::None) return made;
        if (split.parts.size() > 1) {
            for (const std::string& part : split.parts) made.parts << FromCoreText(part);
            made.box = made.parts.join(FromCoreText(kPartSeparator));
            return made;
        }
    }
    made.box = FromCoreText(block);
    return made;
}

void MessageCommandRunner::ShowEncrypted(const EncryptOutcome& outcome, MadeBlock& made) {
    if (!outcome.ok) {
        const std::string told = EncryptMessageText(outcome);
        if (!told.empty()) ShowCoreMessage(&window, told);
        return;
    }
    // Parts were asked for and cannot be made: the draft stays, for another
    // size of parts.
    if (made.splitFault != SplitFault::None) {
        const int asked = window.Compose().ChosenShape().partChars;
        ShowCoreMessage(&window, SplitFaultText(made.splitFault, static_cast<std::size_t>(std::max(asked, 0))));
        return;
    }
    window.SubjectBox()->setText(QString());
    // The block of a text the box could hold: it fits as well.
    FillTextBox(&window, Latin(kProgressFilling), *window.TextBox(), {made.box});
    window.Compose().Encrypted(made.box.size(), made.parts);
    WipeText(made.box);
    if (!outcome.weakKeys.empty()) ShowCoreMessage(&window, JoinedLines(WeakKeyTexts(outcome)));
    // The message has drawn its keys and stirred the generator: the next
    // run's seed takes both in now, not only when the window closes.
    window.SaveSeed();
}

bool MessageCommandRunner::OfferKeyImport(const std::string& pasted) {
    const std::string& keyDir = window.Home().keyDir;
    if (keyDir.empty() || FindArmouredBlock(pasted).found || !HoldsPublicKeyText(pasted)) return false;
    if (AskPlainQuestion(&window, Latin(kOfferKeyImport))) {
        const std::string written = ImportKeyText(&window, pasted, keyDir);
        if (!written.empty()) window.ReloadKeyFiles({written});
    }
    return true;
}

void MessageCommandRunner::Decrypt() {
    if (busy) return;
    QString text = PlainTextOf(*window.TextBox());
    if (text.isEmpty()) return;
    // A public key's text (small) pressed Decrypt on is offered for import;
    // a long text is no key and is not copied here to find out.
    if (text.size() <= kKeyTextLookLimit) {
        std::string pasted = ToCoreText(text);
        const bool offered = OfferKeyImport(pasted);
        WipeText(pasted);
        if (offered) {
            WipeText(text);
            return;
        }
    }

    // The message text is gathered in the box's own form on the work's
    // thread, and the gathering stops as soon as it no longer fits the box.
    std::optional<BoxTextCollector> collected;
    DecryptOutcome streamed;
    bool finished = RunDecrypt(text, collected, streamed);
    // The work asks for no passphrase: a message for keys still locked comes
    // back naming them, and they are asked for here, on the window's thread,
    // the one the message names first first; then the work runs again.
    if (finished && !closePending && !streamed.ok && !streamed.lockedKeys.empty()) {
        std::vector<std::string> named;
        for (const LockedKey& key : streamed.lockedKeys) named.push_back(key.address);
        if (window.UnlockKeys(named, MainDialog::AskReason::Message)) {
            SecureWipe(streamed.subject);
            finished = RunDecrypt(text, collected, streamed);
        }
    }
    WipeText(text);
    if (!finished || (streamed.fault == StreamFault::Write && collected->TooLarge())) {
        SecureWipe(streamed.subject);
        if (!ClosedMeanwhile() && finished) ShowPlainMessage(&window, Latin(kMsgDecryptedTooLarge));
        return;
    }
    QStringList pieces = collected->TakePieces();
    ShowDecrypted(streamed, pieces);
}

bool MessageCommandRunner::RunDecrypt(const QString& text, std::optional<BoxTextCollector>& collected,
                                      DecryptOutcome& streamed) {
    collected.emplace(AvailableMemory());
    BoxTextCollector& into = *collected;
    return RunWork(kProgressDecrypting, static_cast<std::uint64_t>(text.size()), [&](WorkProgress& progress) {
        std::string pasted = ToCoreText(text);
        progress.total = pasted.size();
        streamed =
            DecryptStream(window.GetKeychain(), window.Generator(), ProgressReader(pasted, progress), into.Writer());
        WipeText(pasted);
    });
}

void MessageCommandRunner::ShowDecrypted(DecryptOutcome& outcome, QStringList& pieces) {
    if (!outcome.ok) {
        // Names in the engine's report come from the message: shown, never
        // obeyed.
        const std::string told = WithDetail(DecryptMessageText(outcome),
                                            RoadDetailText(outcome.detail, outcome.detailLine));
        if (!told.empty()) ShowPlainMessage(&window, VisibleControls(FromCoreText(told), true));
        WipeText(outcome.subject);
        return;
    }
    if (outcome.hasSubject) window.SubjectBox()->setText(VisibleControls(FromCoreText(outcome.subject), false));
    window.Compose().Decrypted(outcome);
    WipeText(outcome.subject);
    std::uint64_t size = 0;
    for (const QString& piece : pieces) size += static_cast<std::uint64_t>(piece.size());
    // The collector held the text to the box's limit already.
    if (size > 0) FillTextBox(&window, Latin(kProgressFilling), *window.TextBox(), pieces);
    for (QString& piece : pieces) WipeText(piece);
    window.Compose().ShowVerdict(outcome);
    if (outcome.cutAtNul) ShowPlainMessage(&window, Latin(kMsgCutAtNul));
    // The text came out whole, but the block held more than the message.
    if (outcome.textAfterEnd) ShowPlainMessage(&window, Latin(kMsgTextAfterEnd));
}

}  // namespace kalmo
