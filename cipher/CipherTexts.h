// Status and info texts of the cipher engine. Callers (the message parser and
// the two main commands) compare several of them literally, so the wording,
// spelling and leading blanks are part of the interface. CipherStatusText at
// the end is the one table from a typed status to its text; FormatCipherInfo
// fills in the timing lines of the info texts.
#pragma once

#include <string>
#include <string_view>

#include "cipher/CipherStatus.h"

namespace kalmo {

// ---- error / status texts ----
inline constexpr const char* kCipherOk = "Ok";
// Appended to "Ok" (Decrypt with nothing pending) or used alone (Encrypt with
// an oversized piece); both keep the leading blank.
inline constexpr const char* kCipherNoData = " No data";
// Appended to "Ok" while the "]" of an entry is missing; used alone while its
// payload is incomplete.
inline constexpr const char* kCipherWaitingForPreamble = " Waiting for preamble";
inline constexpr const char* kCipherOkNoData = "Ok No data";
inline constexpr const char* kCipherOkWaitingForPreamble = "Ok Waiting for preamble";

inline constexpr const char* kCipherCompressorInitFailed = "KalmoCipher: compressor init failed";
inline constexpr const char* kCipherTwofishInitFailed = "KalmoCipher: Unable to intialize Twofish";
inline constexpr const char* kCipherTwofishKeyFailed = "KalmoCipher: Unable to intialize Twofish key";
inline constexpr const char* kCipherCompressionError = "KalmoCipher: compression error";
inline constexpr const char* kCipherZeroYield = "KalmoCipher: Zero yield";
inline constexpr const char* kCipherTwofishEncryptionFailure = "KalmoCipher: Twofish encryption failure";
inline constexpr const char* kCipherGeneratorFailed = "KalmoCipher: random generator failed";
inline constexpr const char* kCipherKeychainNotLoaded = "KalmoCipher: Keychain not loaded";
inline constexpr const char* kCipherNoKey = "KalmoCipher: No Key";
inline constexpr const char* kCipherPreambleCorrupt = "KalmoCipher: ZuvirUriv message preamble corrupt";
inline constexpr const char* kCipherBadRsaKeySize = "KalmoCipher: Bad RSA key size";
inline constexpr const char* kCipherBadSessionKey = "KalmoCipher: Bad session key";
inline constexpr const char* kCipherTwofishInitializationError = "KalmoCipher: Twofish initialization error";
inline constexpr const char* kCipherDecompressionError = "KalmoCipher: decompression error";
inline constexpr const char* kCipherTextRefused = "KalmoCipher: text refused";

// An exception inside an operation: kCipherException followed directly by
// the operation's suffix. The joined forms are given for callers that
// compare them whole.
inline constexpr const char* kCipherException = "KalmoCipher: An exception has occurred";
inline constexpr const char* kCipherInStartEncrypt = " in StartEncrypt()";
inline constexpr const char* kCipherInEncrypt = " in Encrypt()";
inline constexpr const char* kCipherInStartDecrypt = " in StartDecrypt()";
inline constexpr const char* kCipherInDecrypt = " in Decrypt()";
inline constexpr const char* kCipherExceptionInStartEncrypt =
    "KalmoCipher: An exception has occurred in StartEncrypt()";
inline constexpr const char* kCipherExceptionInEncrypt = "KalmoCipher: An exception has occurred in Encrypt()";
inline constexpr const char* kCipherExceptionInStartDecrypt =
    "KalmoCipher: An exception has occurred in StartDecrypt()";
inline constexpr const char* kCipherExceptionInDecrypt = "KalmoCipher: An exception has occurred in Decrypt()";

// ---- info texts ----
inline constexpr const char* kCipherInfoEncryptedTo = "This message was encrypted to: ";
inline constexpr const char* kCipherInfoEntryLead = "\r\n";
inline constexpr const char* kCipherInfoEntryTail = " ...";
inline constexpr const char* kCipherInfoSessionKeyOk = "session key ok";
inline constexpr const char* kCipherInfoNoKey = "no key";
inline constexpr const char* kCipherInfoIgnored = "ignored";
inline constexpr const char* kCipherInfoVendorOption = "Ignoring unkown vendor option";
// printf formats: address and seconds; seconds.
inline constexpr const char* kCipherInfoEncryptedToFormat = "\r\nEncrypted to %s in %.2f seconds";
inline constexpr const char* kCipherInfoDecryptedInFormat = "\r\nDecrypted in %.2f seconds";
// The whole report's last line past its longest list: the entries not listed.
inline constexpr const char* kCipherInfoUnlistedFormat = "\r\n... and %s more entries, not listed";

// One of the formats above filled in: "%s" with name, "%.2f" with seconds
// (two decimals, a "." whatever the locale).
std::string FormatCipherInfo(const char* format, std::string_view name, double seconds);

// ---- the table ----

// The text a status stands for: what the error out-parameter of the call
// that ended with it holds.
constexpr const char* CipherStatusText(CipherStatus status) {
    switch (status) {
        case CipherStatus::Ok: return kCipherOk;
        case CipherStatus::Started: return "";
        case CipherStatus::NoRecipientKey: return "";
        case CipherStatus::OkNoData: return kCipherOkNoData;
        case CipherStatus::OkWaitingForPreamble: return kCipherOkWaitingForPreamble;
        case CipherStatus::WaitingForPreamble: return kCipherWaitingForPreamble;
        case CipherStatus::NoData: return kCipherNoData;
        case CipherStatus::ZeroYield: return kCipherZeroYield;
        case CipherStatus::KeychainNotLoaded: return kCipherKeychainNotLoaded;
        case CipherStatus::CompressorInitFailed: return kCipherCompressorInitFailed;
        case CipherStatus::TwofishInitFailed: return kCipherTwofishInitFailed;
        case CipherStatus::TwofishKeyFailed: return kCipherTwofishKeyFailed;
        case CipherStatus::CompressionError: return kCipherCompressionError;
        case CipherStatus::TwofishEncryptionFailure: return kCipherTwofishEncryptionFailure;
        case CipherStatus::GeneratorFailed: return kCipherGeneratorFailed;
        case CipherStatus::NoKey: return kCipherNoKey;
        case CipherStatus::PreambleCorrupt: return kCipherPreambleCorrupt;
        case CipherStatus::BadRsaKeySize: return kCipherBadRsaKeySize;
        case CipherStatus::BadSessionKey: return kCipherBadSessionKey;
        case CipherStatus::TwofishInitializationError: return kCipherTwofishInitializationError;
        case CipherStatus::DecompressionError: return kCipherDecompressionError;
        case CipherStatus::TextRefused: return kCipherTextRefused;
        case CipherStatus::ExceptionInStartEncrypt: return kCipherExceptionInStartEncrypt;
        case CipherStatus::ExceptionInEncrypt: return kCipherExceptionInEncrypt;
        case CipherStatus::ExceptionInStartDecrypt: return kCipherExceptionInStartDecrypt;
        case CipherStatus::ExceptionInDecrypt: return kCipherExceptionInDecrypt;
    }
    return "";
}

// True when whole is head followed by tail: the joined texts are checked
// against their parts, so that callers may compare either form.
constexpr bool IsJoined(std::string_view whole, std::string_view head, std::string_view tail) {
    return whole.size() == head.size() + tail.size() && whole.substr(0, head.size()) == head &&
           whole.substr(head.size()) == tail;
}
static_assert(IsJoined(kCipherOkNoData, kCipherOk, kCipherNoData));
static_assert(IsJoined(kCipherOkWaitingForPreamble, kCipherOk, kCipherWaitingForPreamble));
static_assert(IsJoined(kCipherExceptionInStartEncrypt, kCipherException, kCipherInStartEncrypt));
static_assert(IsJoined(kCipherExceptionInEncrypt, kCipherException, kCipherInEncrypt));
static_assert(IsJoined(kCipherExceptionInStartDecrypt, kCipherException, kCipherInStartDecrypt));
static_assert(IsJoined(kCipherExceptionInDecrypt, kCipherException, kCipherInDecrypt));

}  // namespace kalmo
