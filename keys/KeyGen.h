// Key generation: a new RSA key pair written as the two key files the
// keychain reads, "<address>#.pubrsa" and "<address>#.privrsa".
//
// Both files begin with the three header lines "keyid: ", "owner: " and
// "email: ", each ended by LF. The public file then holds a PKCS #1
// "RSA PUBLIC KEY" block. The private file holds a PKCS #8
// "ENCRYPTED PRIVATE KEY" block: PBES2, PBKDF2-HMAC-SHA256 and AES-256-CBC,
// with an iteration count calibrated so that one unlock takes about a quarter
// of a second on this machine and never fewer than kMinPbkdf2Iterations. The
// traditional "RSA PRIVATE KEY" encryption derives its key with a single MD5
// round, so it is never written.
//
// The private file is created with mode 0600. Neither file is ever
// overwritten: when either exists, nothing is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "keys/KeyAddress.h"
#include "keys/PassphraseLimit.h"
#include "keys/PublicKey.h"

namespace kalmo {

inline constexpr int kDefaultKeyBits = 3072;
inline constexpr int kMinKeyBits = kSoundKeyBits;
// Beyond this, generation takes minutes and buys nothing.
inline constexpr int kMaxKeyBits = kLargestKeyBits;
inline constexpr unsigned kMinPbkdf2Iterations = 600000;
inline constexpr double kUnlockSeconds = 0.25;
// Each header line must fit the keychain's 260-byte line buffer, LF included.
inline constexpr std::size_t kMaxHeaderLineBytes = 259;

inline constexpr const char* kPublicKeySuffix = "#.pubrsa";
inline constexpr const char* kPrivateKeySuffix = "#.privrsa";

// Reasons GenerateKeyPair and CheckKeyGenOptions give (some followed by
// detail after ": ").
inline constexpr const char* kKeyFileExists = "Key file exists, not overwritten";
inline constexpr const char* kBadOwner = "Not a usable owner name";
inline constexpr const char* kBadKeyBits = "Key size out of range (2048 to 16384 bits)";
inline constexpr const char* kEmptyPassphrase = "An empty passphrase is refused";
inline constexpr const char* kBadPassphrase = "Passphrase too long or contains a NUL byte";
inline constexpr const char* kKeyGenFailed = "Key generation failed";
inline constexpr const char* kKeyEncodeFailed = "Key encoding failed";
inline constexpr const char* kKeyWriteFailed = "Cannot write key file";

// How a new key's passphrase stands, judged the same wherever one is typed:
// Empty and TooLong (over kMaxPassphraseBytes, or holding a NUL byte) are
// refused; Short (under kShortPassphraseBytes) is warned of and still taken.
enum class PassphraseStrength { Empty, TooLong, Short, Fine };
inline constexpr std::size_t kShortPassphraseBytes = 12;
PassphraseStrength JudgeNewPassphrase(std::string_view passphrase);

struct KeyGenOptions {
    // "user@domain", or "@domain" for a domain key, as KeyAddressProblem
    // allows: the address becomes a file name and the name of a recipient
    // entry in every message sent to the key.
    std::string address;
    std::string owner;  // empty: the address
    int bits = kDefaultKeyBits;
    std::string keyDir;      // empty: the current directory
    std::string passphrase;  // the caller wipes it when done
    // 0: the calibrated count. Only tests set a lower count so that their
    // keys unlock quickly; the command line has no way to reach it.
    unsigned pbkdf2Iterations = 0;
};

struct KeyGenResult {
    std::string keyid;
    std::string publicPath;
    std::string privatePath;
    unsigned pbkdf2Iterations = 0;
};

// The file "<dir>/<address><suffix>" for the kind.
std::string KeyFilePath(const std::string& dir, const std::string& address, bool isPrivate);

// Every check that needs no key and no file: address, owner, bits and the
// passphrase (when checkPassphrase).
[[nodiscard]] bool CheckKeyGenOptions(const KeyGenOptions& options, bool checkPassphrase, std::string& error);

// Neither key file of the address exists yet in the directory.
[[nodiscard]] bool CheckKeyFilesAbsent(const KeyGenOptions& options, std::string& error);

// PBKDF2-HMAC-SHA256 iterations that take about `seconds` here, rounded up to
// a multiple of 10,000 and never below kMinPbkdf2Iterations.
unsigned CalibratePbkdf2Iterations(double seconds = kUnlockSeconds);

// Generates the pair and writes both files. On failure nothing is left
// behind that this call created.
[[nodiscard]] bool GenerateKeyPair(const KeyGenOptions& options, KeyGenResult& result, std::string& error);

}  // namespace kalmo
