// Byte-string comparisons that ignore the case of ASCII letters only.
// Addresses and file suffixes are 8-bit byte strings in no particular code
// page, so the C library's locale-dependent folding must not touch them.
#pragma once

#include <string_view>

namespace kalmo {

constexpr char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

constexpr bool EndsWithAsciiNoCase(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() && EqualsAsciiNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace kalmo
