/*
 * Checks a key's address and owner name and turns each fault into readable text. CheckKeyAddress
 * walks the address once, the local part and then the domain, and stops at the first fault; for a
 * bad character it records its offset. AddressFaultText uses that offset to name the byte and the
 * side of "@" it stood on, and KeyAddressProblem puts kBadAddress and the quoted address in front.
 * CheckOwnerName checks the length and then maps CheckPlainText's faults onto OwnerFault.
 */
#include "keys/KeyAddress.h"

#include <cstdio>
#include <cstring>

namespace kalmo {

namespace {

bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// strchr also finds the terminating zero, so a 0 byte would pass without the c != 0 guard.
bool IsLocalByte(unsigned char c) { return IsAsciiAlnum(c) || (c != 0 && std::strchr("._+-", c) != nullptr); }

bool IsDomainByte(unsigned char c) { return IsAsciiAlnum(c) || c == '-' || c == '.'; }

}  // namespace

AddressCheck CheckKeyAddress(std::string_view address) noexcept {
    if (address.empty()) return {AddressFault::Empty};
    if (address.size() > kMaxKeyAddressBytes) return {AddressFault::TooLong};
    const std::size_t at = address.find('@');
    // Stops at the first "@", or runs to the end when there is none. So "a b" reports BadCharacter
    // at offset 1 before NoAt is ever tested. An empty local part passes, as in "@example.com".
    for (std::size_t i = 0; i < address.size() && i < at; ++i) {
        if (!IsLocalByte(static_cast<unsigned char>(address[i]))) return {AddressFault::BadCharacter, i};
    }
    if (at == std::string_view::npos) return {AddressFault::NoAt};
    if (at + 1 == address.size()) return {AddressFault::EmptyDomain};
    // Only the first "@" splits the address, so "a@b@c" gives BadCharacter at offset 3.
    for (std::size_t i = at + 1; i < address.size(); ++i) {
        if (!IsDomainByte(static_cast<unsigned char>(address[i]))) return {AddressFault::BadCharacter, i};
    }
    const std::string_view domain = address.substr(at + 1);
    // Examples: ".x", "x." and "a..b" all give EmptyDomainPart; hyphens are accepted anywhere.
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos)
        return {AddressFault::EmptyDomainPart};
    return {};
}

std::string AddressFaultText(std::string_view address, const AddressCheck& check) {
    switch (check.fault) {
        case AddressFault::None: return {};
        case AddressFault::Empty: return "it is empty";
        case AddressFault::TooLong: return "it is longer than " + std::to_string(kMaxKeyAddressBytes) + " bytes";
        case AddressFault::NoAt: return "it holds no \"@\"";
        case AddressFault::EmptyDomain: return "nothing follows the \"@\"";
        case AddressFault::EmptyDomainPart: return "its domain has an empty part between dots";
        case AddressFault::BadCharacter: break;
    }
    // An offset past the end falls back to byte 0.
    const auto c = check.at < address.size() ? static_cast<unsigned char>(address[check.at]) : 0;
    std::string named;
    // Printable non-space ASCII is quoted; anything else is shown in hex, so a space reads "byte
    // 0x20".
    if (c > 0x20 && c < 0x7F) {
        named = std::string("\"") + static_cast<char>(c) + "\"";
    } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "byte 0x%02X", c);
        named = hex;
    }
    const std::size_t atSign = address.find('@');
    // Without any "@" the whole address counts as the local part, which matches how
    // CheckKeyAddress scanned it.
    const bool inLocal = atSign == std::string_view::npos || check.at < atSign;
    return "it holds the character " + named +
           (inLocal ? "; before the \"@\" only letters, digits and \". _ + -\" may stand"
                    : "; after the \"@\" only letters, digits, \"-\" and dots may stand");
}

std::string KeyAddressProblem(std::string_view address) {
    const AddressCheck check = CheckKeyAddress(address);
    if (check.fault == AddressFault::None) return {};
    return std::string(kBadAddress) + ": \"" + std::string(address) + "\": " + AddressFaultText(address, check);
}

OwnerFault CheckOwnerName(std::string_view owner) noexcept {
    // Length is tested first, so an over-long name is reported as TooLong even when its text also
    // fails.
    if (owner.size() > kMaxOwnerBytes) return OwnerFault::TooLong;
    switch (CheckPlainText(owner).fault) {
        case PlainTextFault::None: return OwnerFault::None;
        case PlainTextFault::NotUtf8: return OwnerFault::NotUtf8;
        case PlainTextFault::Control: return OwnerFault::Control;
        case PlainTextFault::BidiFormatting: return OwnerFault::BidiFormatting;
    }
    // A fault value outside the enumerators listed above is reported as a control character.
    return OwnerFault::Control;
}

const char* OwnerFaultText(OwnerFault fault) noexcept {
    switch (fault) {
        case OwnerFault::None: return "";
        case OwnerFault::TooLong: return "is longer than 251 bytes";
        case OwnerFault::NotUtf8: return "is not UTF-8 text";
        case OwnerFault::Control: return "holds a control character";
        case OwnerFault::BidiFormatting: return "holds a character that reverses the direction of text";
    }
    return "";
}

}  // namespace kalmo
