// Who wrote a message: a signature carried in the first line of the
// cleartext, the line every reader of the format skips unread.
//
//   KalmoSignature/1 SP address SP fingerprint SP signature [SP padding]
//
// address is the signer's key address, fingerprint the 64 hex digits of the
// signer key's fingerprint (PublicKey.h, without its blanks), signature the
// Base64 of an RSA-PSS signature (SHA-256, MGF1 with SHA-256, a salt as long
// as the digest) made with the signer's private key, and padding random
// bytes (neither LF nor NUL) that vary the line's length as the unsigned
// filler varies the cleartext's. A random filler starts with the 17-byte
// prefix with a chance of 255^-17, so a line that starts with it is a
// signature line.
//
// What is signed is the SignedMessage of SignedBytes: a versioned domain
// label, the signer's address and fingerprint, every recipient of the message
// (folded to lower case, sorted, each once), the subject line exactly as
// carried and the SHA-256 of the text exactly as carried. So a signed text
// cannot be passed off as written to other people, under another subject, or
// by another key, and the text's digest is taken as it streams by.
//
// Pure functions over keys the caller owns; callable from any thread. No
// exception leaves them but an allocation's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace kalmo {

class Keychain;

inline constexpr std::string_view kSignatureLinePrefix = "KalmoSignature/1 ";

// The longest padding a writer adds; a reader takes any length its line
// limit allows.
inline constexpr std::size_t kMaxSignaturePaddingBytes = 255;

using TextDigest = std::array<std::uint8_t, 32>;

// The SHA-256 of a text given in pieces.
class TextDigester {
public:
    TextDigester();
    ~TextDigester();
    TextDigester(const TextDigester&) = delete;
    TextDigester& operator=(const TextDigester&) = delete;

    void Add(std::string_view piece);
    // The digest of everything added; the digester starts again empty.
    TextDigest Finish();

private:
    EVP_MD_CTX* m_context;
};

// What a signature covers besides the text's digest.
struct SignedFacts {
    std::string signer;                   // the signer's key address
    std::vector<std::string> recipients;  // every recipient named by the message
    std::string subject;                  // the subject line as carried
};

// The bytes the signature is made over (see above). fingerprint is the
// signer key's 32 fingerprint bytes (KeyFingerprintBytes).
std::string SignedBytes(const SignedFacts& facts, std::string_view fingerprint, const TextDigest& text);

enum class SignFault {
    None,
    NotRsaPrivateKey,  // no key, or a key without its private half
    Library,           // the cryptography library refused (logged nowhere; the key is unfit)
};

struct SignatureLine {
    SignFault fault = SignFault::None;
    std::string line;  // without its LF; empty on a fault
};

// The first cleartext line that signs facts and the text's digest with
// signerKey (a private RSA key). padding goes at the end as it is; it must
// hold neither LF nor NUL.
SignatureLine MakeSignatureLine(const EVP_PKEY* signerKey, const SignedFacts& facts, const TextDigest& text,
                                std::string_view padding);

// What the first line of a cleartext says about its signer, before any key
// is looked at.
enum class LineKind {
    NotSigned,  // a filler: the line does not start with the prefix
    Signed,     // the prefix and well-formed fields
    Malformed,  // the prefix, but fields cut or altered: counts as a bad signature
};

struct SignatureClaim {
    LineKind kind = LineKind::NotSigned;
    std::string signer;        // a key address by the address rule (Signed only)
    std::string fingerprint;   // 32 bytes, as the line names them
    std::string signature;     // raw signature bytes
};

SignatureClaim ReadSignatureLine(std::string_view firstLine);

enum class SignatureVerdict {
    NotSigned,
    Verified,      // the signer's public key is here, is the key the line names, and the signature holds
    SignerNotHere, // no public key here for the signer, or a different key than the one the line names
    Mismatch,      // the line is malformed, or the signature does not hold for what was received
};

struct SignatureCheck {
    SignatureVerdict verdict = SignatureVerdict::NotSigned;
    std::string signer;        // as the line names it (empty when not signed or malformed)
    std::string fingerprint;   // the line's fingerprint, shown as PublicKey.h shows them
    // SignerNotHere: a public key for the signer's address is here, but it
    // is another key (its fingerprint differs from the line's).
    bool otherKeyForSigner = false;
};

// The verdict on a claim for what was received: the message's recipients
// and subject (facts.signer is ignored: the claim's is used) and the text's
// digest. signerKey is the public key held here for the claim's signer
// address, or null when there is none.
SignatureCheck CheckSignature(const SignatureClaim& claim, const std::vector<std::string>& recipients,
                              std::string_view subject, const TextDigest& text, const EVP_PKEY* signerKey);

// Follows a cleartext as a reader splits it (its first line, then its text
// in pieces) and judges the signature once the text is whole. Only a signed
// text is digested.
class SignatureWatch {
public:
    void FirstLine(std::string_view line) { m_claim = ReadSignatureLine(line); }
    void Text(std::string_view piece) {
        if (m_claim.kind == LineKind::Signed) m_text.Add(piece);
    }
    // The verdict for the message's recipients (the names of its preamble's
    // recipient entries) and its subject line as carried, with the keys here.
    SignatureCheck Finish(const Keychain& keychain, const std::vector<std::string>& recipients,
                          std::string_view subject);

private:
    SignatureClaim m_claim;
    TextDigester m_text;
};

}  // namespace kalmo
