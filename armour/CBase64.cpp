#include "armour/CBase64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Sixteen characters at a time while all sixteen are in the alphabet (the
// published nibble-table method): 12 bytes kept of 16 stored.
__attribute__((target("ssse3"))) void DecodeBlocks(const unsigned char* s, std::size_t size, std::size_t& at,
                                                   std::uint8_t*& to) {
    std::size_t i = at;
    std::uint8_t* w = to;
    const __m128i lutLo =
        _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lutHi =
        _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask2F = _mm_set1_epi8(0x2F);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    while (i + 16 <= size) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hiNibbles = _mm_and_si128(_mm_srli_epi32(chars, 4), mask2F);
        const __m128i lo = _mm_shuffle_epi8(lutLo, _mm_and_si128(chars, mask2F));
        const __m128i hi = _mm_shuffle_epi8(lutHi, hiNibbles);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128())) != 0xFFFF) break;
        const __m128i roll = _mm_shuffle_epi8(lutRoll, _mm_add_epi8(_mm_cmpeq_epi8(chars, mask2F), hiNibbles));
        const __m128i values = _mm_add_epi8(chars, roll);
        const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
        const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(groups, order));
        i += 16;
        w += 12;
    }
    at = i;
    to = w;
}

bool HaveBlocks() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}
#endif

// Whole groups straight from the text, and the line breaks between them,
// until a character breaks a group: sixteen characters at a time where the
// processor can, then two groups at a time, each storing four bytes and
// keeping three. A line of the armour's layout is four blocks and three
// groups.
void DecodeWholeGroups(const unsigned char* s, std::size_t size, std::size_t& at, std::uint8_t*& to) {
    const auto group = [s](std::size_t g) {
        return kGroups.at[0][s[g]] | kGroups.at[1][s[g + 1]] | kGroups.at[2][s[g + 2]] | kGroups.at[3][s[g + 3]];
    };
    for (;;) {
#if defined(__x86_64__)
        if (HaveBlocks()) DecodeBlocks(s, size, at, to);
#endif
        std::size_t i = at;
        std::uint8_t* w = to;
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
        const std::size_t broken = i;
        while (i < size && IsLineBreak(s[i])) ++i;
        at = i;
        to = w;
        if (i == broken) return;
    }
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

bool IsBase64Char(char c) noexcept { return kDecode.value[static_cast<unsigned char>(c)] != kInvalid; }

bool CBase64::Reset() {
    groupCount = 0;
    return true;
}

void CBase64::EncodeAppend(std::string_view bytes, bool noBreaks, std::string& out) {
    const std::size_t size = bytes.size();
    if (size == 0) return;
    const std::size_t old = out.size();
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
        if (k == 0) DecodeWholeGroups(s, size, i, w);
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

}  // namespace kalmo
