#include "armour/CBase64.h"

#include <algorithm>
#include <array>
#include <bit>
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

// The decode table shifted into place for each character of a group: the
// four values of a group OR-ed give its 24 bits, or a word with the top bit
// set when a character is outside the alphabet ("=", CR and LF included).
struct GroupTables {
    std::array<std::array<std::uint32_t, 256>, 4> at{};
    constexpr GroupTables() {
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 256; ++c) {
                const int v = kDecode.value[c];
                at[k][c] = v < 0 ? 0x80000000u : static_cast<std::uint32_t>(v) << (18 - 6 * k);
            }
        }
    }
};
constexpr GroupTables kGroups;

inline bool IsLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

// The word whose bytes in memory are v's from the most significant down.
inline std::uint32_t ToBigEndian(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
}

// Decodes the group g; false when it ends the data (an "=" group, after its
// bytes, or a character outside the alphabet).
bool DecodeGroup(const unsigned char (&g)[4], std::uint8_t*& w) {
    const int a = kDecode.value[g[0]];
    const int b = kDecode.value[g[1]];
    const int c = kDecode.value[g[2]];
    const int d = kDecode.value[g[3]];
    if ((a | b | c | d) >= 0) {
        const std::uint32_t v =
            (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
        *w++ = static_cast<std::uint8_t>(v >> 16);
        *w++ = static_cast<std::uint8_t>(v >> 8);
        *w++ = static_cast<std::uint8_t>(v);
        return true;
    }
    if (a >= 0 && b >= 0) {
        if (c == kPad && d == kPad) {
            *w++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
        } else if (c >= 0 && d == kPad) {
            *w++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
            *w++ = static_cast<std::uint8_t>(((b & 0xF) << 4) | (c >> 2));
        }
    }
    return false;
}

// The last (total mod 4) characters of carry followed by text, CR and LF
// skipped: the open group of a piece whose decoding stopped early.
std::string OpenGroup(std::string_view carry, std::string_view text) {
    const std::size_t total =
        carry.size() + static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return !IsLineBreak(static_cast<unsigned char>(c));
        }));
    std::string open;
    for (std::size_t i = text.size(); i > 0 && open.size() < total % 4; --i) {
        if (!IsLineBreak(static_cast<unsigned char>(text[i - 1]))) open.insert(open.begin(), text[i - 1]);
    }
    const std::size_t fromCarry = total % 4 - open.size();
    open.insert(0, carry.substr(carry.size() - fromCarry));
    return open;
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

std::size_t CBase64::DecodePiece(std::string_view text, bool final, std::string& carry, std::uint8_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::uint8_t* w = out;
    unsigned char g[4];
    std::size_t k = carry.size();
    std::memcpy(g, carry.data(), k);
    std::size_t i = 0;
    bool stopped = false;
    for (;;) {
        if (k == 0) {
            // Whole groups straight from the text, two at a time, until a
            // CR, LF or other character breaks one; each stores four bytes
            // and keeps three.
            const auto group = [s](std::size_t at) {
                return kGroups.at[0][s[at]] | kGroups.at[1][s[at + 1]] | kGroups.at[2][s[at + 2]] |
                       kGroups.at[3][s[at + 3]];
            };
            const auto put = [&w](std::uint32_t v) {
                const std::uint32_t bytes = ToBigEndian(v << 8);
                std::memcpy(w, &bytes, 4);
                w += 3;
            };
            while (i + 8 <= size) {
                const std::uint32_t v0 = group(i);
                const std::uint32_t v1 = group(i + 4);
                if ((v0 | v1) >> 31) break;
                put(v0);
                put(v1);
                i += 8;
            }
            if (i + 4 <= size && (group(i) >> 31) == 0) {
                put(group(i));
                i += 4;
            }
        }
        // The next group character by character, line breaks skipped.
        while (k < 4 && i < size) {
            const unsigned char c = s[i++];
            if (!IsLineBreak(c)) g[k++] = c;
        }
        if (k < 4) break;
        k = 0;
        if (!DecodeGroup(g, w)) {
            stopped = true;
            break;
        }
    }
    if (final) {
        carry.clear();
    } else if (stopped) {
        carry = OpenGroup(carry, text);
    } else {
        carry.assign(reinterpret_cast<const char*>(g), k);
    }
    return static_cast<std::size_t>(w - out);
}

bool CBase64::DecodeAppend(std::string_view text, std::string& out) {
    const std::size_t old = out.size();
    try {
        out.resize(old + MaxDecoded(text.size()));
        std::string carry;
        const std::size_t n = DecodePiece(text, true, carry, reinterpret_cast<std::uint8_t*>(out.data() + old));
        out.resize(old + n);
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
    if (!DecodeAppend(text, out)) return {};
    return out;
}

}  // namespace kalmo
