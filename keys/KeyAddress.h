// The rules for the two names a key file gives: its address and its owner.
//
// An address ends up inside the preamble of each message sent to the key,
// as "[length:address]", in the key file's name, in shell completion and on
// every screen that lists keys; so it is held to a conservative form that is
// safe in all of them: "local@domain", or "@domain" for a domain key, the
// local part of ASCII letters, digits and ". _ + -", the domain of ASCII
// letters, digits, "-" and dots between non-empty labels. Nothing in it is
// special to a shell, a file system, a markup language or a terminal.
//
// An owner is plain text (PlainText.h) of at most kMaxOwnerBytes.
//
// Pure functions, callable from any thread; nothing throws but allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "keys/PlainText.h"

namespace kalmo {

// "email: " + address + LF must fit a header line, and address + "#.privrsa"
// a file name.
inline constexpr std::size_t kMaxKeyAddressBytes = 246;

// "owner: " + owner + LF fills a header line (259 bytes) at most: far more
// than any person's or company's name needs.
inline constexpr std::size_t kMaxOwnerBytes = 251;

enum class AddressFault {
    None,
    Empty,
    TooLong,         // over kMaxKeyAddressBytes
    NoAt,            // no "@"
    EmptyDomain,     // nothing after the "@"
    BadCharacter,    // a byte outside the set of its part (a second "@" among them); `at` says where
    EmptyDomainPart  // the domain starts or ends with a dot, or holds two in a row
};

struct AddressCheck {
    AddressFault fault = AddressFault::None;
    std::size_t at = 0;  // BadCharacter: the byte offset of the character
};

AddressCheck CheckKeyAddress(std::string_view address) noexcept;

inline bool IsKeyAddress(std::string_view address) noexcept {
    return CheckKeyAddress(address).fault == AddressFault::None;
}

// An address of the rule that names a whole domain ("@domain").
inline bool IsDomainKeyAddress(std::string_view address) noexcept {
    return address.starts_with('@') && IsKeyAddress(address);
}

// Why the address breaks the rule, for people: the character named as
// '"$"' when it is printable ASCII, else as its byte value ("byte 0x1B"),
// so that the reason itself holds nothing a screen would act on. Empty
// when it follows the rule.
std::string AddressFaultText(std::string_view address, const AddressCheck& check);

// The reason KeyAddressProblem gives: kBadAddress, ": ", the address in
// quotes and the fault. Empty when it follows the rule.
std::string KeyAddressProblem(std::string_view address);

inline constexpr const char* kBadAddress = "Not a usable key address";

enum class OwnerFault {
    None,
    TooLong,  // over kMaxOwnerBytes
    NotUtf8,
    Control,
    BidiFormatting,
};
OwnerFault CheckOwnerName(std::string_view owner) noexcept;

// "the owner name is longer than 251 bytes" and the like: what is wrong, to
// follow a sentence's subject.
const char* OwnerFaultText(OwnerFault fault) noexcept;

}  // namespace kalmo
