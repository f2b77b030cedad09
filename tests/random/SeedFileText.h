// What a well-formed seed file looks like: 256 lines, each the plain decimal
// of a 32-bit word (no sign, no leading zeros) followed by CR LF, nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalmo::test {

// The words when bytes are exactly that, otherwise nothing.
inline std::optional<std::vector<std::uint32_t>> StrictSeedWords(const std::string& bytes) {
    std::vector<std::uint32_t> words;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos || end == at || end - at > 10) return std::nullopt;
        const std::string digits = bytes.substr(at, end - at);
        if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
        const unsigned long long v = std::stoull(digits);
        if (v > 0xFFFFFFFFull) return std::nullopt;
        words.push_back(static_cast<std::uint32_t>(v));
        at = end + 2;
    }
    if (words.size() != 256) return std::nullopt;
    return words;
}

}  // namespace kalmo::test
