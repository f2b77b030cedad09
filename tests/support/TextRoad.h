// The two commands run on texts held whole, as the tests, fuzzers and
// benchmarks feed them: a reader over the text and a writer into a string,
// around the very EncryptStream and DecryptStream the window and kalmo run.
// The outcomes carry the window's texts beside the values (userMessage,
// detailText), so that a test can name the exact words a person sees.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/Keychain.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "road/RoadMessages.h"

namespace kalmo {

// A reader over a text held whole; at most `most` bytes a call when not 0.
inline StreamReader ReadFrom(std::string_view text, std::size_t most = 0) {
    return [text, most, at = std::size_t{0}](char* buf, std::size_t size, std::size_t& got) mutable {
        got = std::min(most == 0 ? size : std::min(size, most), text.size() - at);
        std::copy_n(text.data() + at, got, buf);
        at += got;
        return true;
    };
}

// A text read from its start again as often as asked: a signed message's
// text is read once for its signature and once for the message.
struct RewindableText {
    std::string_view text;
    std::size_t at = 0;

    StreamReader Reader() {
        return [this](char* buf, std::size_t size, std::size_t& got) {
            got = std::min(size, text.size() - at);
            std::copy_n(text.data() + at, got, buf);
            at += got;
            return true;
        };
    }
    std::function<bool()> Rewind() {
        return [this] {
            at = 0;
            return true;
        };
    }
};

// A writer that appends to out.
inline StreamWriter AppendTo(std::string& out) {
    return [&out](std::string_view bytes) {
        out.append(bytes);
        return true;
    };
}

struct TextRequest {
    std::vector<std::string> addresses;  // chosen recipients, in list order
    std::string subject;
    std::string text;
    std::vector<std::uint32_t> ticks;
};

struct TextEncryptOutcome : EncryptOutcome {
    std::string armour;       // the whole block (when ok)
    std::string userMessage;  // the window's text for message
};

struct TextDecryptOutcome : DecryptOutcome {
    std::string body;         // the message text (when ok)
    std::string userMessage;  // the window's text for message
    std::string detailText;   // and for detail
};

inline std::string UserMessage(const EncryptOutcome& outcome) { return EncryptMessageText(outcome); }
inline std::string UserMessage(const DecryptOutcome& outcome) { return DecryptMessageText(outcome); }

inline TextEncryptOutcome WithTexts(EncryptOutcome&& streamed, std::string&& armour) {
    TextEncryptOutcome outcome;
    static_cast<EncryptOutcome&>(outcome) = std::move(streamed);
    outcome.userMessage = UserMessage(outcome);
    if (outcome.ok) outcome.armour = std::move(armour);
    return outcome;
}

// EncryptStream on request.text, the filler seeded by the tick count.
inline TextEncryptOutcome EncryptText(Keychain& keychain, CIsaac& global, const TextRequest& request) {
    std::string armour;
    const EncryptRequest streamed{request.addresses, request.subject, request.ticks, GetTickCount()};
    return WithTexts(EncryptStream(keychain, global, streamed, ReadFrom(request.text), AppendTo(armour)),
                     std::move(armour));
}

// EncryptCleartextStream on a ready cleartext, given as head followed by text.
inline TextEncryptOutcome EncryptCleartext(Keychain& keychain, CIsaac& global,
                                           const std::vector<std::string>& addresses, std::string_view head,
                                           std::string_view text, const std::vector<std::uint32_t>& ticks) {
    std::string armour;
    return WithTexts(EncryptCleartextStream(keychain, global, addresses, head, ticks, ReadFrom(text), AppendTo(armour)),
                     std::move(armour));
}

// DecryptStream on the pasted text; the body is the text written when ok.
inline TextDecryptOutcome DecryptText(Keychain& keychain, CIsaac& global, std::string_view pasted) {
    std::string body;
    TextDecryptOutcome outcome;
    static_cast<DecryptOutcome&>(outcome) = DecryptStream(keychain, global, ReadFrom(pasted), AppendTo(body));
    outcome.userMessage = UserMessage(outcome);
    outcome.detailText = RoadDetailText(outcome.detail, outcome.detailLine);
    if (outcome.ok) outcome.body = std::move(body);
    return outcome;
}

}  // namespace kalmo
