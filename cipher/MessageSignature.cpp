/*
 * Signs and checks a message's signature line with RSA-PSS over SHA-256. The signed bytes are a
 * label, a NUL, then length-prefixed fields: the lower-cased signer, the key fingerprint, the
 * recipient set (a count, then each address), the subject, and the 32-byte text digest from
 * TextDigester. MakeSignatureLine writes the line as prefix, signer, hex fingerprint, Base64
 * signature and optional padding. ReadSignatureLine parses such a line into a claim.
 * CheckSignature rebuilds the same bytes from that claim and the caller's recipients and subject,
 * then verifies them; SignatureWatch::Finish picks the checking key from the keychain.
 */
#include "cipher/MessageSignature.h"

#include <algorithm>
#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "keys/KeyAddress.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "keys/SigningKeys.h"
#include "platform/AsciiText.h"

namespace kalmo {

namespace {

// Together with the NUL that follows it, this label opens every signed byte string, setting these
// bytes apart from other data signed with the same key.
constexpr std::string_view kDomainLabel = "KalmoClipBoard signed message v1";
// FromHex accepts exactly twice this many hex digits, and signing refuses a fingerprint of any
// other length.
constexpr std::size_t kFingerprintBytes = 32;
constexpr std::size_t kFingerprintHexChars = 2 * kFingerprintBytes;
// A 16384-bit signature, the largest key's.
constexpr std::size_t kMaxSignatureBytes = 16384 / 8;

struct MdContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

// Writes the low 32 bits, most significant first: n = 300 gives 00 00 01 2C.
void AppendLength(std::string& out, std::size_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
}

// The length prefix keeps field boundaries distinct: "ab" then "c" and "a" then "bc" give
// different bytes.
void AppendField(std::string& out, std::string_view field) {
    AppendLength(out, field.size());
    out.append(field);
}

// Lower case, sorted, each once: the recipients as a set.
std::vector<std::string> RecipientSet(const std::vector<std::string>& recipients) {
    // Sorting comes before std::unique because unique only drops adjacent repeats. The result is
    // that order and letter case of recipients do not change the signed bytes: "B@x", "a@x", "b@x"
    // become "a@x", "b@x".
    std::vector<std::string> set;
    set.reserve(recipients.size());
    for (const std::string& r : recipients) set.push_back(AsciiLowerText(r));
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
}

// RSA-PSS with SHA-256, MGF1 SHA-256 and a 32-byte salt, on a context
// that EVP_DigestSignInit or EVP_DigestVerifyInit set up.
bool UsePss(EVP_PKEY_CTX* pctx) {
    // RSA_PSS_SALTLEN_DIGEST makes the salt as long as the digest, hence 32 bytes. Signing and
    // verifying both pass through here, so their settings agree.
    return EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1;
}

std::string Base64(std::string_view bytes) {
    // Four characters per started 3-byte group, plus one for the NUL that EVP_EncodeBlock writes:
    // a 256-byte signature gives 4 * 86 + 1 = 345, and n comes back as 344.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict Base64: whole groups, the alphabet, "=" only as the last one or two
// characters. Empty on anything else.
std::string FromBase64(std::string_view text) {
    // Whole 4-character groups only; this also guarantees at least four characters before
    // text[size - 2] is read.
    if (text.empty() || text.size() % 4 != 0) return {};
    std::size_t pad = 0;
    if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    // The loop stops short of the pad characters, so an "=" anywhere else fails IsBase64Char.
    for (std::size_t i = 0; i + pad < text.size(); ++i)
        if (!IsBase64Char(text[i])) return {};
    std::string out(3 * (text.size() / 4), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts three bytes per group, pad included, so a full count is the only
    // success. The pad bytes are then trimmed: "QQ==" decodes to n = 3 and ends as one byte.
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return {};
    out.resize(out.size() - pad);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The 32 bytes of 64 hex digits; empty when the text is not that.
std::string FromHex(std::string_view hex) {
    if (hex.size() != kFingerprintHexChars) return {};
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexValue(hex[i]);
        const int lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        // Each digit pair becomes one byte: "2f" gives 2 * 16 + 15 = 47.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The next field up to a blank, or to the line's end when last.
std::string_view TakeField(std::string_view& rest, bool last) {
    // With last set, the rest is taken whole, blanks and all; otherwise the field ends at the
    // first blank, which is consumed.
    const std::size_t blank = last ? std::string_view::npos : rest.find(' ');
    if (blank == std::string_view::npos) {
        const std::string_view field = rest;
        rest = {};
        return field;
    }
    const std::string_view field = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    return field;
}

bool VerifyBytes(const EVP_PKEY* key, std::string_view message, std::string_view signature) {
    // Any library step that fails counts as "not verified", the same as a signature that does not
    // hold.
    MdContextPtr context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!context ||
        EVP_DigestVerifyInit_ex(context.get(), &pctx, "SHA256", nullptr, nullptr, const_cast<EVP_PKEY*>(key),
                                nullptr) != 1 ||
        !UsePss(pctx))
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

bool IsRsaPrivateKey(const EVP_PKEY* key) {
    // Only a key carrying the private exponent d can sign. BN_clear_free wipes the fetched copy of
    // d and also accepts the null left by a failed fetch.
    if (key == nullptr || EVP_PKEY_is_a(key, "RSA") != 1) return false;
    BIGNUM* d = nullptr;
    const bool has = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d) == 1 && d != nullptr;
    BN_clear_free(d);
    return has;
}

}  // namespace

TextDigester::TextDigester() : m_context(EVP_MD_CTX_new()) {
    // If the context cannot be made, Add does nothing and Finish returns a digest of zeros.
    if (m_context != nullptr) EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
}

TextDigester::~TextDigester() { EVP_MD_CTX_free(m_context); }

void TextDigester::Add(std::string_view piece) {
    if (m_context != nullptr && !piece.empty()) EVP_DigestUpdate(m_context, piece.data(), piece.size());
}

TextDigest TextDigester::Finish() {
    TextDigest digest{};
    unsigned int len = 0;
    if (m_context != nullptr) {
        EVP_DigestFinal_ex(m_context, digest.data(), &len);
        // Re-initialising after the final step lets the same digester start on a new text.
        EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
    }
    return digest;
}

// Signing and checking both build their bytes here, so every field and its order must stay the
// same on both sides. Only the signer is lower-cased; the subject is taken as given.
std::string SignedBytes(const SignedFacts& facts, std::string_view fingerprint, const TextDigest& text) {
    std::string out(kDomainLabel);
    out += '\0';
    AppendField(out, AsciiLowerText(facts.signer));
    AppendField(out, fingerprint);
    const std::vector<std::string> recipients = RecipientSet(facts.recipients);
    AppendLength(out, recipients.size());
    for (const std::string& r : recipients) AppendField(out, r);
    AppendField(out, facts.subject);
    out.append(reinterpret_cast<const char*>(text.data()), text.size());
    return out;
}

SignatureLine MakeSignatureLine(const EVP_PKEY* signerKey, const SignedFacts& facts, const TextDigest& text,
                                std::string_view padding) {
    if (!IsRsaPrivateKey(signerKey)) return {SignFault::NotRsaPrivateKey, {}};
    const std::string fingerprint = KeyFingerprintBytes(signerKey);
    const std::string message = SignedBytes(facts, fingerprint, text);
    MdContextPtr context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    std::size_t size = 0;
    // The first EVP_DigestSign, with no buffer, only reports the largest size a signature can
    // take. The second call writes the signature and may lower size, hence the resize.
    if (fingerprint.size() != kFingerprintBytes || !context ||
        EVP_DigestSignInit_ex(context.get(), &pctx, "SHA256", nullptr, nullptr, const_cast<EVP_PKEY*>(signerKey),
                              nullptr) != 1 ||
        !UsePss(pctx) ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
        return {SignFault::Library, {}};
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return {SignFault::Library, {}};
    signature.resize(size);
    std::string line(kSignatureLinePrefix);
    line += facts.signer;
    line += ' ';
    line += FingerprintHex(fingerprint);
    line += ' ';
    line += Base64(signature);
    if (!padding.empty()) {
        line += ' ';
        line.append(padding);
    }
    return {SignFault::None, std::move(line)};
}

SignatureClaim ReadSignatureLine(std::string_view firstLine) {
    SignatureClaim claim;
    // A line without the prefix returns the claim as constructed. Past the prefix, the claim stays
    // Malformed unless every field parses.
    if (!firstLine.starts_with(kSignatureLinePrefix)) return claim;
    claim.kind = LineKind::Malformed;
    std::string_view rest = firstLine.substr(kSignatureLinePrefix.size());
    const std::string_view signer = TakeField(rest, false);
    const std::string_view fingerprintHex = TakeField(rest, false);
    // The signature field ends at the next blank, so any padding that MakeSignatureLine appended
    // is ignored.
    const std::string_view signatureText = TakeField(rest, false);
    std::string fingerprint = FromHex(fingerprintHex);
    std::string signature = FromBase64(signatureText);
    // A signature longer than the largest key's (2048 bytes) is refused along with the other
    // malformed fields.
    if (!IsKeyAddress(signer) || fingerprint.empty() || signature.empty() || signature.size() > kMaxSignatureBytes)
        return claim;
    claim.kind = LineKind::Signed;
    claim.signer = std::string(signer);
    claim.fingerprint = std::move(fingerprint);
    claim.signature = std::move(signature);
    return claim;
}

SignatureCheck CheckSignature(const SignatureClaim& claim, const std::vector<std::string>& recipients,
                              std::string_view subject, const TextDigest& text, const EVP_PKEY* signerKey) {
    SignatureCheck check;
    if (claim.kind == LineKind::NotSigned) return check;
    if (claim.kind == LineKind::Malformed) {
        check.verdict = SignatureVerdict::Mismatch;
        return check;
    }
    check.signer = claim.signer;
    check.fingerprint = FingerprintText(claim.fingerprint);
    // A key found for the signer whose fingerprint differs still gives SignerNotHere, with
    // otherKeyForSigner set.
    if (signerKey == nullptr || KeyFingerprintBytes(signerKey) != claim.fingerprint) {
        check.verdict = SignatureVerdict::SignerNotHere;
        check.otherKeyForSigner = signerKey != nullptr;
        return check;
    }
    // Recipients and subject come from the caller, not from the line, so any change to them after
    // signing yields Mismatch.
    const SignedFacts facts{claim.signer, recipients, std::string(subject)};
    const bool holds = VerifyBytes(signerKey, SignedBytes(facts, claim.fingerprint, text), claim.signature);
    check.verdict = holds ? SignatureVerdict::Verified : SignatureVerdict::Mismatch;
    return check;
}


SignatureCheck SignatureWatch::Finish(const Keychain& keychain, const std::vector<std::string>& recipients,
                                      std::string_view subject) {
    // The key that checks it (SigningKeys.h): the signer's public key, else
    // one's own private key; never a domain's.
    const KeyRecord* record = m_claim.kind == LineKind::Signed ? SignerRecord(keychain, m_claim.signer) : nullptr;
    // Finishing the digest here also resets it, so the text is read only once per check.
    const EVP_PKEY* key = record != nullptr ? record->key.get() : nullptr;
    return CheckSignature(m_claim, recipients, subject, m_text.Finish(), key);
}

}  // namespace kalmo
