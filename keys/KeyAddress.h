// The two rules an address of a key must follow. Every address a key file
// gives ends up inside the preamble of each message sent to the key, as
// "[length:address]"; the address of a key this program writes also becomes
// the key file's name. Pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmo {

// "email: " + address + LF must fit a header line, and address + "#.privrsa"
// a file name.
inline constexpr std::size_t kMaxKeyAddressBytes = 246;

// True when the preamble can carry the address: no "[", "]" or ":", no
// control character and no white space. Bytes from 0x80 on are kept, as an
// address in UTF-8 has them.
bool PreambleCanCarry(std::string_view address);

// Empty when the address may name a key this program writes (made or
// imported): "user@domain" or "@domain" in printable ASCII without blanks,
// "/", "\\", "#", "[", "]" or ":", one "@" with something after it, at most
// kMaxKeyAddressBytes. Else the reason, naming the address.
std::string KeyAddressProblem(std::string_view address);

// Reason KeyAddressProblem gives (then ": " and the address in quotes).
inline constexpr const char* kBadAddress = "Not a usable key address";

}  // namespace kalmo
