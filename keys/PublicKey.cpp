/*
 * Derives identifying text for RSA keys from their RSAPublicKey DER encoding: a SHA-256
 * fingerprint as grouped uppercase hex, a key id from the first 16 digest bytes in lowercase hex,
 * and a PEM block for public key files. It also sorts keys into fitness levels by size and checks
 * public parameters, with the depth of checking chosen by RsaCheckAt. Library failures come back
 * as empty strings, zero or a fault value.
 */
#include "keys/PublicKey.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "keys/KeyFile.h"
#include "keys/Keychain.h"

namespace kalmo {

namespace {

// Sixteen digest bytes, so a key id is 32 hex characters.
constexpr std::size_t kKeyIdBytes = 16;

}  // namespace

std::string KeyFingerprintBytes(const EVP_PKEY* key) {
    const std::string der = RsaPublicKeyDer(key);
    // No DER means a null or non-RSA key; the empty fingerprint then empties the key id and the
    // fingerprint text too.
    if (der.empty()) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &len, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(digest), len);
}

namespace {

// Each byte becomes two characters, high nibble first: 0xA7 gives "A7" with the uppercase table.
// The digits table must hold sixteen characters.
std::string Hex(std::string_view bytes, const char* digits) {
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

// i2d_PublicKey writes an RSA key's RSAPublicKey through the encoder for a
// key of the providers (a private key), and by itself for one read from DER
// (a public key file), for which no encoder is found.
std::string RsaPublicKeyDer(const EVP_PKEY* key) {
    if (key == nullptr || EVP_PKEY_is_a(key, "RSA") != 1) return {};
    unsigned char* der = nullptr;
    // With *der null, i2d_PublicKey allocates the buffer itself; it is copied into the string and
    // then released with OPENSSL_free.
    const int len = i2d_PublicKey(key, &der);
    if (len <= 0 || der == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(len));
    OPENSSL_free(der);
    return out;
}

std::string RsaPublicKeyPem(const EVP_PKEY* key) {
    const std::string der = RsaPublicKeyDer(key);
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Writes an "RSA PUBLIC KEY" block with an empty header name, so no header lines go between
    // the frame lines.
    if (der.empty() || !bio ||
        PEM_write_bio(bio.get(), PEM_STRING_RSA_PUBLIC, "", reinterpret_cast<const unsigned char*>(der.data()),
                      static_cast<long>(der.size())) <= 0)
        return {};
    char* data = nullptr;
    // The data still belongs to the memory BIO, so it is copied out before bio frees it at scope
    // exit.
    const long len = BIO_get_mem_data(bio.get(), &data);
    if (len <= 0 || data == nullptr) return {};
    return std::string(data, static_cast<std::size_t>(len));
}

std::string KeyFingerprint(const EVP_PKEY* key) { return FingerprintText(KeyFingerprintBytes(key)); }

std::string FingerprintHex(std::string_view bytes) { return Hex(bytes, "0123456789ABCDEF"); }

std::string FingerprintText(std::string_view bytes) { return GroupedFingerprint(FingerprintHex(bytes)); }

std::string GroupedFingerprint(std::string_view hex) {
    std::string grouped;
    // A SHA-256 fingerprint of 64 hex characters gives 16 groups of four, separated by single
    // spaces; a shorter tail is kept as it is.
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        if (i != 0) grouped += ' ';
        grouped.append(hex.substr(i, 4));
    }
    return grouped;
}

std::string KeyIdFor(const EVP_PKEY* key) {
    const std::string digest = KeyFingerprintBytes(key);
    if (digest.size() < kKeyIdBytes) return {};
    return Hex(std::string_view(digest).substr(0, kKeyIdBytes), "0123456789abcdef");
}

int KeyBits(const EVP_PKEY* key) {
    if (key == nullptr) return 0;
    // A failed or unknown size comes back as zero rather than a negative number.
    const int bits = EVP_PKEY_get_bits(key);
    return bits > 0 ? bits : 0;
}

KeyFitness JudgeKey(const EVP_PKEY* key) {
    if (key == nullptr || EVP_PKEY_is_a(key, "RSA") != 1) return KeyFitness::Unusable;
    const int bits = KeyBits(key);
    if (bits < kMinUsableKeyBits) return KeyFitness::Unusable;
    // Unusable below kMinUsableKeyBits, Weak from there up to kSoundKeyBits, Sound from
    // kSoundKeyBits up.
    return bits < kSoundKeyBits ? KeyFitness::Weak : KeyFitness::Sound;
}

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const noexcept { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// EVP_PKEY_get_bn_param allocates a fresh BIGNUM; the returned BnPtr owns and frees it.
BnPtr RsaParam(const EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1) return nullptr;
    return BnPtr(value);
}

bool PassesLibraryCheck(const EVP_PKEY* key) {
    // The context takes a reference of its own; the key is not changed.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, const_cast<EVP_PKEY*>(key), nullptr), EVP_PKEY_CTX_free);
    return ctx && EVP_PKEY_public_check(ctx.get()) == 1;
}

}  // namespace

RsaKeyFault CheckRsaPublicKey(const EVP_PKEY* key, RsaCheckAt at) {
    if (key == nullptr || EVP_PKEY_is_a(key, "RSA") != 1) return RsaKeyFault::NotRsa;
    ErrorQueueMark errorMark;
    const BnPtr n = RsaParam(key, OSSL_PKEY_PARAM_RSA_N);
    const BnPtr e = RsaParam(key, OSSL_PKEY_PARAM_RSA_E);
    if (!n || !e) return RsaKeyFault::NotRsa;
    // The checks run from parameter shape to size to the library's own check, and the first fault
    // found is the one returned.
    const int bits = BN_num_bits(n.get());
    if (bits > kLargestKeyBits) return RsaKeyFault::TooLarge;
    if (BN_num_bits(e.get()) < 2) return RsaKeyFault::ExponentBelowThree;  // 0 or 1
    if (!BN_is_odd(e.get())) return RsaKeyFault::ExponentEven;             // 2 among them
    if (BN_num_bits(e.get()) > kLargestExponentBits) return RsaKeyFault::ExponentTooLarge;
    if (!BN_is_odd(n.get())) return RsaKeyFault::ModulusEven;
    // The size floor applies only at Import and the library check is skipped at Load. So a
    // 1024-bit key with odd modulus and exponent 65537 passes at Load but is TooSmall at Import.
    if (at == RsaCheckAt::Import && bits < kSoundKeyBits) return RsaKeyFault::TooSmall;
    if (at != RsaCheckAt::Load && !PassesLibraryCheck(key)) return RsaKeyFault::FailsLibraryCheck;
    return RsaKeyFault::None;
}

const char* RsaKeyFaultText(RsaKeyFault fault) noexcept {
    switch (fault) {
        // Each text continues a sentence whose subject is the key, such as "is not an RSA key";
        // None has no text.
        case RsaKeyFault::None: return "";
        case RsaKeyFault::NotRsa: return "is not an RSA key";
        case RsaKeyFault::TooLarge: return "is larger than 16384 bits";
        case RsaKeyFault::ExponentBelowThree:
            return "has a public exponent below 3, which would leave the message readable to anyone";
        case RsaKeyFault::ExponentEven: return "has an even public exponent, which no RSA key can have";
        case RsaKeyFault::ExponentTooLarge: return "has a public exponent of more than 64 bits";
        case RsaKeyFault::ModulusEven: return "has an even modulus, which no RSA key can have";
        case RsaKeyFault::TooSmall: return "is smaller than 2048 bits";
        case RsaKeyFault::FailsLibraryCheck: return "fails the cryptography library's check of a public key";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

bool HasUsualExponent(const EVP_PKEY* key) {
    if (key == nullptr) return false;
    ErrorQueueMark errorMark;
    const BnPtr e = RsaParam(key, OSSL_PKEY_PARAM_RSA_E);
    // BN_is_word compares the whole number with a single word, so an exponent of any other value,
    // however large, gives false.
    return e && BN_is_word(e.get(), kUsualExponent);
}

std::string PublicKeyFileText(const std::string& keyid, const std::string& owner, const std::string& address,
                              const EVP_PKEY* key) {
    const std::string pem = RsaPublicKeyPem(key);
    // No PEM means no file text at all, rather than header lines with no key after them.
    if (pem.empty()) return {};
    return KeyFileHeaderText(keyid, owner, address) + pem;
}

std::string PublicKeyFileText(const KeyRecord& record) {
    return PublicKeyFileText(record.keyid, record.owner, record.address, record.key.get());
}

}  // namespace kalmo
