// What kalmo says of signing: why no key could sign, and the verdict on a
// message's signature, told on standard error after its text.
#pragma once

#include <string>

#include "cipher/MessageSignature.h"
#include "keys/SigningKeys.h"

namespace kalmo {
class Keychain;
}

namespace kalmo::cli {

// The reason a signer could not be chosen (SignerFault::None gives "").
std::string SignerFaultText(const SignerChoice& choice);

// The verdict in one line, the signer named by owner and address when the
// key is here.
std::string SignatureVerdictText(const SignatureCheck& check, const Keychain& keychain);

// A bad signature always fails a decrypt; with require, anything but a
// verified one does.
bool SignatureFails(const SignatureCheck& check, bool require);

}  // namespace kalmo::cli
