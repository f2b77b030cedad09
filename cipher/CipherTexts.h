// The info texts of the cipher engine: its report of a message's preamble
// entries, shown as it is when no key of ours opens a message, and the
// timing lines. FormatCipherInfo fills those in.
#pragma once

#include <string>
#include <string_view>

namespace kalmo {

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

}  // namespace kalmo
