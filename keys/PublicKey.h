// What a person sees of an RSA key and passes on: its PKCS #1 public half in
// DER and PEM, its fingerprint, its size, whether it is fit to carry a
// message key, and the public key file text that holds it.
//
// The fingerprint is the SHA-256 of the DER of the key's RSAPublicKey, as 64
// upper-case hex digits in 16 groups of four separated by spaces; it is the
// same for a public key and for the private key it belongs to, so two people
// can read it to each other to check that a key is the one they mean.
//
// Everything here works on a key the caller owns and may be called from any
// thread. Failures come back as empty texts or 0; nothing throws but by
// allocation.
#pragma once

#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace kalmo {

struct KeyRecord;

// Keys below this size can be broken with public means: they are still
// used, with a warning, but never made or imported.
inline constexpr int kSoundKeyBits = 2048;
// The smallest modulus RSA-OAEP (SHA-1) can wrap the 48-byte session block
// with: 48 + 2 * 20 + 2 bytes. A smaller key cannot carry a message.
inline constexpr int kMinUsableKeyBits = 90 * 8;

// The DER, or the "RSA PUBLIC KEY" PEM block (LF line ends), of the key's
// PKCS #1 RSAPublicKey, written by OpenSSL's encoder; empty when the key is
// not RSA or cannot be encoded.
std::string RsaPublicKeyDer(const EVP_PKEY* key);
std::string RsaPublicKeyPem(const EVP_PKEY* key);

// "0A1B 2C3D ..." (79 characters); empty when there is no DER to hash.
std::string KeyFingerprint(const EVP_PKEY* key);

// The fingerprint's 32 bytes, and the text above made from them; both
// empty when there is no DER to hash.
std::string KeyFingerprintBytes(const EVP_PKEY* key);
std::string FingerprintText(std::string_view bytes);
// The same bytes as 64 upper-case hex digits without blanks, and such digits
// in the groups of four KeyFingerprint writes.
std::string FingerprintHex(std::string_view bytes);
std::string GroupedFingerprint(std::string_view hex);

// The lower-case hex of the fingerprint's first 16 bytes: the keyid new key
// files are given.
std::string KeyIdFor(const EVP_PKEY* key);

// The size of the key's modulus in bits; 0 when there is none.
int KeyBits(const EVP_PKEY* key);

enum class KeyFitness {
    Sound,     // RSA of kSoundKeyBits or more
    Weak,      // RSA that can carry a message key, but below kSoundKeyBits
    Unusable,  // not RSA, or too small to carry a message key
};
KeyFitness JudgeKey(const EVP_PKEY* key);

// The largest key made or taken: a larger modulus makes every message
// sent to it slow to make and to read, and buys nothing.
inline constexpr int kLargestKeyBits = 16384;
// OpenSSL refuses to encrypt with a public exponent of more bits than this
// (OPENSSL_RSA_MAX_PUBEXP_BITS) once the modulus is over 3072 bits.
inline constexpr int kLargestExponentBits = 64;
// The public exponent every key is expected to have; another one is taken,
// with a warning.
inline constexpr unsigned long kUsualExponent = 65537;

// What makes an RSA public key unfit to carry a message. A key with any of
// these would leak the message key (an exponent of 1 leaves it readable; an
// even exponent or modulus makes the wrapping impossible to undo or easy to
// undo by anyone), or makes the engine fail or pass the key over.
enum class RsaKeyFault {
    None,
    NotRsa,
    TooLarge,            // modulus over kLargestKeyBits
    ExponentBelowThree,  // e = 0, 1 or 2
    ExponentEven,
    ExponentTooLarge,  // over kLargestExponentBits
    ModulusEven,
    TooSmall,           // modulus under kSoundKeyBits (only when small keys are not allowed)
    FailsLibraryCheck,  // OpenSSL's own public key check (EVP_PKEY_public_check) refuses it
};

// Where a key is checked, which decides how far.
enum class RsaCheckAt {
    // Taking a key in: every check.
    Import,
    // Before a message is wrapped for a key already in the folder: every
    // check but the size's lower bound; a key under kSoundKeyBits is judged
    // by JudgeKey instead (used with a warning as long as it can carry a
    // message).
    Use,
    // Loading the folder: as Use, without the library's check. That check
    // proves the modulus composite with a Miller-Rabin round, about 1.5 s for
    // 16384 bits, which a load of every key would pay on every run; it is
    // left to the keys a message is actually wrapped for.
    Load,
};

// Checks in the order of the enum, the cheap ones first, so that a huge
// modulus is refused before any arithmetic is done on it.
RsaKeyFault CheckRsaPublicKey(const EVP_PKEY* key, RsaCheckAt at = RsaCheckAt::Import);

// The reason, to follow "the key" in a sentence: "has a public exponent of
// 1, which leaves the message readable".
const char* RsaKeyFaultText(RsaKeyFault fault) noexcept;

// True when the key's public exponent is kUsualExponent.
bool HasUsualExponent(const EVP_PKEY* key);

// A public key file: "keyid: ", "owner: ", "email: " lines and the PEM
// block, LF line ends throughout. Empty when the key cannot be encoded.
std::string PublicKeyFileText(const std::string& keyid, const std::string& owner, const std::string& address,
                              const EVP_PKEY* key);

// The same for a loaded key of either kind: its public half only, ever.
std::string PublicKeyFileText(const KeyRecord& record);

}  // namespace kalmo
