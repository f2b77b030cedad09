// The first cleartext line of a signed message. The signature covers the
// text's digest, and the line goes before the text: so the text is read
// once for its digest, the reader set back to its start, and read again
// for the message. Memory stays flat however long the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/MessageSignature.h"
#include "road/Commands.h"

namespace kalmo {

class Keychain;
struct KeyRecord;

// Sets a reader back to the start of its text; false when it cannot.
using StreamRewind = std::function<bool()>;

enum class SignedHeadFault {
    None,
    Read,       // the text could not be read, or read again
    Signing,    // the signer's key did not sign (SignFault)
};

struct SignedHead {
    SignedHeadFault fault = SignedHeadFault::None;
    SignFault signFault = SignFault::None;
    std::string line;   // without its LF
    TextDigest digest;  // of the text as read the first time
};

// The recipients a signature names: the names of the entries the message
// will carry for addresses (their own keys' addresses, or a domain key's).
std::vector<std::string> SignedRecipients(const Keychain& keychain, const std::vector<std::string>& addresses);

// Reads the whole text through read for its digest, rewinds, and signs it
// with signer's private key for addresses and the trimmed subject. The
// padding after the signature is 0..255 bytes drawn as a filler is, from
// paddingSeed, or none for a Compact filler.
SignedHead SignText(const KeyRecord& signer, const Keychain& keychain, const std::vector<std::string>& addresses,
                    std::string_view subject, const StreamReader& read, const StreamRewind& rewind,
                    std::uint32_t paddingSeed, Filler filler = Filler::Random);

}  // namespace kalmo
