// What the window shows of a decrypted message's signature: the verdict line
// beside the text, in the window's own words.
#pragma once

#include <QString>

#include "cipher/MessageSignature.h"
#include "widgets/VerdictLine.h"

namespace kalmo {

class Keychain;

// The window's texts; "%1" is the signer (owner and address, or address).
inline constexpr const char* kSignedBy = "Signed by %1";
inline constexpr const char* kSignedByVerified = "Signed by %1, verified";
inline constexpr const char* kSignerNotHere = "Signed by %1, whose public key is not here";
inline constexpr const char* kSignerOtherKey =
    "Signed by %1, but not with the key you have for that address: the sender is not proven";
inline constexpr const char* kSignatureMismatch =
    "The signature does not match: the text or its recipients were changed";
inline constexpr const char* kNotSigned = "Not signed: the sender is not proven";
// On hover: the fingerprint of the key that signed.
inline constexpr const char* kSignatureFingerprint = "Fingerprint of the key that signed: %1";

struct SignatureShown {
    VerdictLine::Tone tone = VerdictLine::Tone::Neutral;
    QString text;
    QString more;
};

// verified: the signer's key carries the user's verified mark.
SignatureShown ShowSignature(const SignatureCheck& check, const Keychain& keychain, bool verified);

}  // namespace kalmo
