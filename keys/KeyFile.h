// One key file as bytes: its three header lines ("keyid:", "owner:",
// "email:", each at the very start of its line, in that order) and the PEM
// key block after them. The keychain loads through these pieces; the key
// listing, the export and the import read files and texts with the same
// rules, so that what one accepts the others accept too.
//
// Nothing here shows anything or asks for a passphrase: a private block is
// read with the passphrase the caller hands in. Every function may be called
// from any thread; none throws but by allocation.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct bio_st BIO;

namespace kalmo {

// Owns one OpenSSL key object (public, or public and private).
struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* k) const noexcept;
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

// Owns one OpenSSL memory or file stream.
struct BioDeleter {
    void operator()(BIO* b) const noexcept;
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Real key files are a few kilobytes; the cap keeps a stray huge file named
// like a key from being pulled into locked memory.
inline constexpr std::size_t kMaxKeyFileSize = std::size_t{1} << 20;

// A header line is read like fgets into a 260-byte buffer: at most 259
// bytes, ending after the first LF.
inline constexpr std::size_t kHeaderLineBufferSize = 260;

// The bytes of one key file, held in pages of their own so that locking and
// unlocking them touches nothing else; wiped before they are given back.
class KeyFileBytes {
public:
    KeyFileBytes() = default;
    KeyFileBytes(const KeyFileBytes&) = delete;
    KeyFileBytes& operator=(const KeyFileBytes&) = delete;
    ~KeyFileBytes() { Release(); }

    // Reads the whole regular file at path. False when it cannot be opened,
    // is not a regular file, or is larger than kMaxKeyFileSize.
    [[nodiscard]] bool Read(const std::string& path);

    std::string_view View() const { return {buffer, size}; }

private:
    bool ReadOpen(int fd);
    void Release() noexcept;

    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool locked = false;
};

// The values of the three header lines, trimmed of blanks, CR and LF, and
// where the key block's text starts.
struct KeyFileHeader {
    std::string keyid;
    std::string owner;
    std::string email;
    std::size_t keyStart = 0;
};

// The three header lines of a key file, each ended by LF.
std::string KeyFileHeaderText(const std::string& keyid, const std::string& owner, const std::string& email);

// Reads the three header lines from the first byte of bytes. False when a
// line is missing or does not begin with its prefix.
[[nodiscard]] bool ReadKeyFileHeader(std::string_view bytes, KeyFileHeader& header);

// Reads the file at path and its header lines, whose "email:" value must be
// address (ASCII case-insensitively). False when the file cannot be read or
// its header lines refuse it.
[[nodiscard]] bool ReadKeyFileFor(const std::string& path, std::string_view address, KeyFileBytes& bytes,
                                  KeyFileHeader& header);

// The RSA key of the first "RSA PUBLIC KEY" block in pem (PKCS #1 DER, read
// strictly: a SubjectPublicKeyInfo block is not taken); null when there is
// none. Blocks with other labels before it are skipped.
EvpPkeyPtr ReadRsaPublicKeyBlock(std::string_view pem);

enum class PrivateRead {
    Key,              // an RSA private key
    WrongPassphrase,  // an encrypted block that did not open: ask again
    Refused,          // no passphrase can help: no block, or not an RSA key
};

// The first private key block of pem, opened with passphrase. The empty
// passphrase never opens an encrypted block, so ReadRsaPrivateKeyBlock(pem,
// "") tells a block that is not encrypted (Key) from a locked one
// (WrongPassphrase) without trying any passphrase at all.
PrivateRead ReadRsaPrivateKeyBlock(std::string_view pem, const std::string& passphrase, EvpPkeyPtr& key);

// Drops what a refused key left in OpenSSL's error queue, so that no later
// caller mistakes it for its own failure; older entries stay.
class ErrorQueueMark {
public:
    ErrorQueueMark();
    ~ErrorQueueMark();
    ErrorQueueMark(const ErrorQueueMark&) = delete;
    ErrorQueueMark& operator=(const ErrorQueueMark&) = delete;
};

}  // namespace kalmo
