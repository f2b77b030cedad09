// Pasted key texts through the import's finder and checks, and the rules
// every name from outside is held to: the address rule, the owner rule and
// the escaping of text for a terminal.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "cli/TerminalText.h"
#include "keys/KeyAddress.h"
#include "keys/KeyExchange.h"
#include "keys/PlainText.h"
#include "keys/PublicKey.h"

namespace kalmo::fuzz {

namespace {

bool IsAddressByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           std::string_view("._+-@").find(c) != std::string_view::npos;
}

// Nothing a terminal acts on is left: no C0 byte but those kept, no DEL, no
// C1 control or bidi formatting character as UTF-8, and no byte 0x80 to 0x9F
// that is not part of a UTF-8 character.
void CheckEscaped(std::string_view escaped, bool linesKept) {
    for (std::size_t at = 0; at < escaped.size();) {
        const auto c = static_cast<unsigned char>(escaped[at]);
        if (c < 0x80) {
            const bool kept = linesKept && (c == '\t' || c == '\n' || c == '\r');
            FuzzCheck(kept || (c >= 0x20 && c != 0x7F), "no C0 control or DEL reaches the terminal");
            ++at;
            continue;
        }
        const Utf8Step step = DecodeUtf8(escaped.substr(at));
        if (step.kind == Utf8Step::Kind::Valid) {
            FuzzCheck(!IsControlCodePoint(step.codePoint) && !IsBidiFormatting(step.codePoint),
                      "no C1 control or bidi formatting character reaches the terminal");
            at += step.length;
        } else {
            FuzzCheck(c > 0x9F, "no stray byte 0x80 to 0x9F reaches the terminal");
            ++at;
        }
    }
}

void CheckRules(std::string_view text) {
    const AddressCheck address = CheckKeyAddress(text);
    if (address.fault == AddressFault::None) {
        FuzzCheck(std::all_of(text.begin(), text.end(), IsAddressByte), "an address holds only the allowed bytes");
        FuzzCheck(std::count(text.begin(), text.end(), '@') == 1, "an address holds one @");
    } else {
        const std::string reason = AddressFaultText(text, address);
        FuzzCheck(!reason.empty() && CheckPlainText(reason).fault == PlainTextFault::None,
                  "the reason for a refused address is plain text");
    }
    if (CheckOwnerName(text) == OwnerFault::None)
        FuzzCheck(IsValidUtf8(text) && text.size() <= kMaxOwnerBytes, "an owner is short UTF-8");
    CheckEscaped(cli::EscapeControls(text), false);
    CheckEscaped(cli::EscapeLines(text), true);
}

}  // namespace

void PastedKey(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    const bool domain = (in.Byte() & 1) != 0;
    const std::string_view text = in.Rest();
    CheckRules(text.substr(0, 4096));

    const KeyImport import = CheckKeyText(text, domain);
    if (import.status == KeyImportStatus::Imported || import.status == KeyImportStatus::DomainKeyNotAsked) {
        FuzzCheck(IsKeyAddress(import.address), "a key taken has an address of the rule");
        FuzzCheck(CheckOwnerName(import.owner) == OwnerFault::None, "a key taken has a plain owner");
        FuzzCheck(import.bits >= kSoundKeyBits && import.bits <= kLargestKeyBits, "a key taken has a sound size");
        FuzzCheck(!import.fingerprint.empty(), "a key taken has a fingerprint");
    }
    if (import.status == KeyImportStatus::DomainKeyNotAsked)
        FuzzCheck(!domain && IsDomainKeyAddress(import.address), "only an unasked domain key is held back");
    if (import.status == KeyImportStatus::Imported) FuzzCheck(domain || !import.address.starts_with('@'), "domain");
    FuzzCheck(!KeyImportText(import).empty(), "every outcome is told");
}

}  // namespace kalmo::fuzz
