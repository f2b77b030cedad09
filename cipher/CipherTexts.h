// Status and info texts of the cipher engine. Callers (the message parser and
// the two main commands) compare several of them literally, so the wording,
// spelling and leading blanks are part of the interface.
#pragma once

namespace kalmo {

// ---- error / status texts ----
inline constexpr const char* kCipherOk = "Ok";
// Appended to "Ok" (Decrypt with nothing pending) or used alone (Encrypt with
// an oversized piece); both keep the leading blank.
inline constexpr const char* kCipherNoData = " No data";
// Appended to "Ok" while the "]" of an entry is missing; used alone while its
// payload is incomplete.
inline constexpr const char* kCipherWaitingForPreamble = " Waiting for preamble";

inline constexpr const char* kCipherCompressorInitFailed = "KalmoCipher: compressor init failed";
inline constexpr const char* kCipherTwofishInitFailed = "KalmoCipher: Unable to intialize Twofish";
inline constexpr const char* kCipherTwofishKeyFailed = "KalmoCipher: Unable to intialize Twofish key";
inline constexpr const char* kCipherCompressionError = "KalmoCipher: compression error";
inline constexpr const char* kCipherZeroYield = "KalmoCipher: Zero yield";
inline constexpr const char* kCipherTwofishEncryptionFailure = "KalmoCipher: Twofish encryption failure";
inline constexpr const char* kCipherKeychainNotLoaded = "KalmoCipher: Keychain not loaded";
inline constexpr const char* kCipherNoKey = "KalmoCipher: No Key";
inline constexpr const char* kCipherPreambleCorrupt = "KalmoCipher: ZuvirUriv message preamble corrupt";
inline constexpr const char* kCipherBadRsaKeySize = "KalmoCipher: Bad RSA key size";
inline constexpr const char* kCipherBadSessionKey = "KalmoCipher: Bad session key";
inline constexpr const char* kCipherTwofishInitializationError = "KalmoCipher: Twofish initialization error";
inline constexpr const char* kCipherDecompressionError = "KalmoCipher: decompression error";

// An exception inside an operation: kCipherException followed directly by
// the operation's suffix. The joined forms are given for callers that
// compare them whole.
inline constexpr const char* kCipherException = "KalmoCipher: An exception has occurred";
inline constexpr const char* kCipherInStartEncrypt = " in StartEncrypt()";
inline constexpr const char* kCipherInEncrypt = " in Encrypt()";
inline constexpr const char* kCipherInStartDecrypt = " in StartDecrypt()";
inline constexpr const char* kCipherInDecrypt = " in Decrypt()";
inline constexpr const char* kCipherExceptionInEncrypt = "KalmoCipher: An exception has occurred in Encrypt()";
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

}  // namespace kalmo
