#include "keys/KeyAddress.h"

#include <algorithm>
#include <cstring>

namespace kalmo {

namespace {

bool IsControlOrBlank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

bool IsAddressByte(unsigned char c) { return c >= 0x21 && c <= 0x7E && std::strchr("/\\#[]:", c) == nullptr; }

}  // namespace

bool PreambleCanCarry(std::string_view address) {
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return IsControlOrBlank(u) || c == '[' || c == ']' || c == ':';
    });
}

std::string KeyAddressProblem(std::string_view address) {
    const std::size_t at = address.find('@');
    const bool ok = !address.empty() && address.size() <= kMaxKeyAddressBytes &&
                    std::all_of(address.begin(), address.end(),
                                [](char c) { return IsAddressByte(static_cast<unsigned char>(c)); }) &&
                    at != std::string_view::npos && address.find('@', at + 1) == std::string_view::npos &&
                    at + 1 < address.size();
    if (ok) return {};
    return std::string(kBadAddress) + ": \"" + std::string(address) + "\"";
}

}  // namespace kalmo
