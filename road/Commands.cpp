#include "road/Commands.h"

#include <algorithm>
#include <vector>

#include "armour/ArmouredBlock.h"
#include "platform/Platform.h"

namespace kalmo {
namespace {

// A reader over a text held whole.
StreamReader ReadFrom(std::string_view text) {
    return [text, at = std::size_t{0}](char* buf, std::size_t size, std::size_t& got) mutable {
        got = std::min(size, text.size() - at);
        std::copy_n(text.data() + at, got, buf);
        at += got;
        return true;
    };
}

// A writer that appends to out, with room for `room` bytes made at the
// first write.
StreamWriter AppendTo(std::string& out, std::size_t room) {
    return [&out, room](std::string_view bytes) {
        if (out.capacity() < room) out.reserve(room);
        out.append(bytes);
        return true;
    };
}

// The message text as it comes: written into one string reserved at the
// first write for the text a block of its size usually holds (about twice its
// decoded bytes), so that most texts are never copied again; what does not
// fit is kept in pieces and joined once the sum is known. A string grown
// piece by piece would at times hold three times the text while it moves to
// a doubled buffer, and leave copies of it behind; this way the text is held
// at most about twice.
class TextPieces {
public:
    explicit TextPieces(std::size_t expected) : expected(expected) {}
    ~TextPieces() {
        SecureWipe(first);
        for (std::string& piece : pieces) SecureWipe(piece);
    }
    TextPieces(const TextPieces&) = delete;
    TextPieces& operator=(const TextPieces&) = delete;

    StreamWriter Writer() {
        return [this](std::string_view bytes) {
            if (first.capacity() < expected) first.reserve(expected);
            if (pieces.empty() && first.size() + bytes.size() <= first.capacity()) {
                first.append(bytes);
            } else {
                pieces.emplace_back(bytes);
            }
            total += bytes.size();
            return true;
        };
    }
    // The whole text; each piece is wiped and let go as it is copied.
    std::string Join() {
        if (pieces.empty()) return std::move(first);
        std::string text;
        text.reserve(total);
        text += first;
        SecureWipe(first);
        first.shrink_to_fit();
        for (std::string& piece : pieces) {
            text += piece;
            SecureWipe(piece);
            piece.shrink_to_fit();
        }
        return text;
    }

private:
    std::size_t expected;
    std::string first;
    std::vector<std::string> pieces;
    std::size_t total = 0;
};

EncryptOutcome FromStream(StreamEncryptOutcome&& streamed, std::string& armour) {
    EncryptOutcome outcome;
    outcome.ok = streamed.ok;
    outcome.message = streamed.message;
    outcome.userMessage = std::move(streamed.userMessage);
    outcome.info = std::move(streamed.info);
    outcome.warnings = std::move(streamed.warnings);
    if (outcome.ok) outcome.armour = std::move(armour);
    return outcome;
}

EncryptOutcome EncryptionFailed() {
    EncryptOutcome failed;
    Tell(failed, RoadMessage::EncryptionError);
    return failed;
}

// Room for the block: Base64 of a compressed letter is about three quarters
// of the text's size, so it is mostly built without moving to a larger buffer.
std::size_t ArmourRoom(std::size_t cleartext) { return cleartext / 4 * 3 + 1024; }

// The text a pasted block usually holds: about twice the bytes its body
// decodes to.
std::size_t TextRoom(std::string_view pasted) { return ArmouredBody(pasted).size() / 4 * 3 * 2; }

}  // namespace

EncryptOutcome EncryptText(Keychain& keychain, CIsaac& global, const EncryptRequest& request) {
    try {
        std::string armour;
        const StreamEncryptRequest streamRequest{request.addresses, request.subject, request.ticks, GetTickCount()};
        const StreamWriter write = AppendTo(armour, ArmourRoom(request.subject.size() + request.text.size()));
        return FromStream(EncryptStream(keychain, global, streamRequest, ReadFrom(request.text), write), armour);
    } catch (...) {
        return EncryptionFailed();
    }
}

EncryptOutcome EncryptCleartext(Keychain& keychain, CIsaac& global, const std::vector<std::string>& addresses,
                                std::string_view head, std::string_view text, const std::vector<std::uint32_t>& ticks) {
    try {
        std::string armour;
        const StreamWriter write = AppendTo(armour, ArmourRoom(head.size() + text.size()));
        return FromStream(EncryptCleartextStream(keychain, global, addresses, head, ticks, ReadFrom(text), write),
                          armour);
    } catch (...) {
        return EncryptionFailed();
    }
}

DecryptOutcome DecryptText(Keychain& keychain, CIsaac& global, std::string_view pasted) {
    DecryptOutcome outcome;
    StreamDecryptOutcome streamed;
    try {
        TextPieces text(TextRoom(pasted));
        streamed = DecryptStream(keychain, global, ReadFrom(pasted), text.Writer());
        if (streamed.ok) outcome.body = text.Join();
    } catch (...) {
        SecureWipe(streamed.subject);
        outcome.foundBlock = streamed.foundBlock;
        Tell(outcome, RoadMessage::DecryptionError);
        return outcome;
    }
    std::string body = std::move(outcome.body);
    outcome = ToDecryptOutcome(std::move(streamed));
    outcome.body = std::move(body);
    return outcome;
}

DecryptOutcome ToDecryptOutcome(StreamDecryptOutcome&& streamed) {
    DecryptOutcome outcome;
    outcome.ok = streamed.ok;
    outcome.foundBlock = streamed.foundBlock;
    outcome.hasSubject = streamed.hasSubject;
    outcome.message = streamed.message;
    outcome.subject = std::move(streamed.subject);
    outcome.userMessage = std::move(streamed.userMessage);
    outcome.status = std::move(streamed.status);
    outcome.parserStatus = streamed.parserStatus;
    outcome.engineStatus = streamed.engineStatus;
    outcome.cutAtNul = streamed.cutAtNul;
    outcome.textAfterEnd = streamed.textAfterEnd;
    outcome.info = std::move(streamed.info);
    outcome.recipients = std::move(streamed.recipients);
    outcome.detail = streamed.detail;
    outcome.detailLine = streamed.detailLine;
    outcome.detailText = std::move(streamed.detailText);
    return outcome;
}

}  // namespace kalmo
