#include "armour/CBase64.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Alert.h"

namespace kalmo {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kPad = -2;

// Two output characters per 12 input bits: a 3-byte group is two lookups.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (int v = 0; v < 4096; ++v) {
            chars[2 * v] = kAlphabet[v >> 6];
            chars[2 * v + 1] = kAlphabet[v & 63];
        }
    }
};
constexpr PairTable kPairs;

struct DecodeTable {
    std::array<std::int8_t, 256> value{};
    constexpr DecodeTable() {
        for (auto& v : value) v = kInvalid;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
        value['='] = kPad;
    }
};
constexpr DecodeTable kDecode;

inline char* PutGroup(char* w, std::uint32_t v) {
    std::memcpy(w, &kPairs.chars[2 * (v >> 12)], 2);
    std::memcpy(w + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
    return w + 4;
}

// Two memchr scans: string_view::find_first_of tests the set once per character.
bool HasLineBreak(std::string_view text) {
    return std::memchr(text.data(), '\r', text.size()) != nullptr ||
           std::memchr(text.data(), '\n', text.size()) != nullptr;
}

}  // namespace

bool CBase64::Reset() {
    groupCount = 0;
    return true;
}

bool CBase64::EncodeAppend(std::string_view bytes, bool noBreaks, std::string& out) {
    const std::size_t size = bytes.size();
    if (size == 0) return true;
    const std::size_t old = out.size();
    try {
        std::size_t groups = size / 3;
        const std::size_t rest = size % 3;
        const std::size_t allGroups = groups + (rest != 0 ? 1 : 0);
        const std::size_t breaks = noBreaks ? 0 : (static_cast<std::size_t>(groupCount) + allGroups) / kGroupsPerLine;
        out.resize(old + allGroups * 4 + breaks * 2);
        char* w = out.data() + old;
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        int line = groupCount;

        auto endGroup = [&] {
            if (++line == kGroupsPerLine) {
                if (!noBreaks) {
                    *w++ = '\r';
                    *w++ = '\n';
                }
                line = 0;
            }
        };

        while (groups > 0) {
            // Fill the current line without a per-group test for its end.
            const std::size_t take = std::min<std::size_t>(groups, static_cast<std::size_t>(kGroupsPerLine - line));
            for (std::size_t i = 0; i < take; ++i, p += 3) {
                w = PutGroup(w, (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]);
            }
            groups -= take;
            line += static_cast<int>(take) - 1;
            endGroup();
        }
        if (rest != 0) {
            const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (rest == 2 ? std::uint32_t{p[1]} << 8 : 0u);
            PutGroup(w, v);
            w[3] = '=';
            if (rest == 1) w[2] = '=';
            w += 4;
            endGroup();
        }
        groupCount = line;
        return true;
    } catch (...) {
        out.resize(std::min(out.size(), old));
        ShowAlert(kBase64EncodeAlert);
        return false;
    }
}

std::string CBase64::Encode(std::string bytes, bool noBreaks) {
    std::string out;
    if (!EncodeAppend(bytes, noBreaks, out)) return {};
    return out;
}

bool CBase64::DecodeAppend(std::string_view text, std::string& out) {
    const std::size_t old = out.size();
    try {
        std::string compact;
        if (HasLineBreak(text)) {
            compact.reserve(text.size());
            for (char c : text) {
                if (c != '\r' && c != '\n') compact.push_back(c);
            }
            text = compact;
        }
        out.resize(old + text.size() / 4 * 3);
        auto* w = reinterpret_cast<std::uint8_t*>(out.data()) + old;
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size() / 4 * 4;  // an incomplete last group is dropped
        for (std::size_t i = 0; i < n; i += 4) {
            const int a = kDecode.value[s[i]];
            const int b = kDecode.value[s[i + 1]];
            const int c = kDecode.value[s[i + 2]];
            const int d = kDecode.value[s[i + 3]];
            if ((a | b | c | d) >= 0) {
                const std::uint32_t v =
                    (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
                w[0] = static_cast<std::uint8_t>(v >> 16);
                w[1] = static_cast<std::uint8_t>(v >> 8);
                w[2] = static_cast<std::uint8_t>(v);
                w += 3;
                continue;
            }
            // "=" ends the data; anything else outside the alphabet ends it too.
            if (a >= 0 && b >= 0) {
                if (c == kPad && d == kPad) {
                    *w++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
                } else if (c >= 0 && d == kPad) {
                    *w++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
                    *w++ = static_cast<std::uint8_t>(((b & 0xF) << 4) | (c >> 2));
                }
            }
            break;
        }
        out.resize(static_cast<std::size_t>(w - reinterpret_cast<std::uint8_t*>(out.data())));
        return true;
    } catch (...) {
        out.resize(std::min(out.size(), old));
        ShowAlert(kBase64DecodeAlert);
        return false;
    }
}

std::string CBase64::Decode(std::string text) {
    std::string out;
    if (text.empty()) return out;
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    if (!DecodeAppend(text, out)) return {};
    return out;
}

}  // namespace kalmo
