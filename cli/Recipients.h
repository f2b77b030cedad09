// The recipients of `kalmo encrypt`, as -r gives them and as -R FILE lists
// them. Each is taken the way the engine's recipient list takes an address
// (cipher/RecipientList.h): "Bob Example <bob@example.net>", the form mail
// programs show, gives bob@example.net, and blanks around it are dropped.
//
// A recipients file holds one recipient per line; blank lines and lines
// whose first non-blank character is "#" are skipped. It is read up to
// kMaxRecipientFileBytes. Nothing here throws but allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalmo {
class Keychain;
}

namespace kalmo::cli {

inline constexpr std::size_t kMaxRecipientFileBytes = std::size_t{1} << 20;

// Appends the address text gives; false (and nothing appended) when
// nothing of it is left.
[[nodiscard]] bool AddRecipient(std::string_view text, std::vector<std::string>& addresses);

// Appends every recipient of the file at path ("-": standard input). False
// with the reason (the file and the system's reason, or the line that holds
// no address) when it cannot be read or a line is not a recipient.
[[nodiscard]] bool ReadRecipientFile(const std::string& path, std::vector<std::string>& addresses, std::string& reason);

// -S: appends the user's own key's address (cipher/RecipientChoice.h) unless
// one of the user's own keys is among addresses already. False with the
// reason when the key directory holds no key of the user's, or several and
// none of them is named.
[[nodiscard]] bool AddOwnRecipient(const Keychain& keychain, std::vector<std::string>& addresses, std::string& reason);

}  // namespace kalmo::cli
