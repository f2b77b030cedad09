#include "armour/PlainScan.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KALMO_PLAIN_AVX2 1
#endif

namespace kalmo {
namespace {

// ------------------------------------------------------------ byte by byte --

struct AlphabetTable {
    std::array<bool, 256> in{};
    constexpr AlphabetTable() {
        for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")) {
            in[static_cast<unsigned char>(c)] = true;
        }
    }
};
constexpr AlphabetTable kAlphabet;

// Goes on from scan.size while the bytes are plain; also finishes what the
// vector scans leave over.
void ScanBytes(const unsigned char* s, std::size_t n, PlainScan& scan) noexcept {
    std::size_t i = scan.size;
    for (; i < n; ++i) {
        const unsigned char c = s[i];
        if (kAlphabet.in[c]) continue;
        if (c == '\n') {
            ++scan.lfs;
        } else if (c == '\r' && i + 1 < n && s[i + 1] == '\n') {
            ++scan.crs;
            ++scan.lfs;
            ++i;
        } else {
            break;
        }
    }
    scan.size = i;
}

// Line ends are counted in byte lanes (a lane of all ones per match,
// subtracted), so a run of blocks sums them before a lane can overflow.
constexpr std::size_t kBlocksPerSum = 255;

// ----------------------------------------------------------- 16 at a time --

#if defined(__SSE2__)

std::size_t SumLanes(__m128i lanes) noexcept {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// Letters are told by folding case and one range test, digits and "/" by
// another (x + bias lands on -128 for a range's first byte), "+" and "=" by
// equality; a CR counts when the byte after it is an LF. Each block reads one
// byte beyond itself for that. The block that holds a byte that is not plain
// is left to the byte scan, which stops at the same byte.
void ScanVector16(const unsigned char* s, std::size_t n, PlainScan& scan) noexcept {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i pad = _mm_set1_epi8('=');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i letterBias = _mm_set1_epi8(static_cast<char>(0x80 - 'a'));
    const __m128i letterEnd = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i digitBias = _mm_set1_epi8(static_cast<char>(0x80 - '/'));
    const __m128i digitEnd = _mm_set1_epi8(static_cast<char>(-128 + 11));
    std::size_t i = 0;
    bool stopped = false;
    while (!stopped && i + 17 <= n) {
        __m128i lfLanes = _mm_setzero_si128();
        __m128i crLanes = _mm_setzero_si128();
        for (std::size_t b = 0; b < kBlocksPerSum && i + 17 <= n; ++b, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
            const __m128i isLf = _mm_cmpeq_epi8(v, lf);
            const __m128i isCr = _mm_and_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(next, lf));
            const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(v, caseBit), letterBias), letterEnd);
            const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, digitBias), digitEnd);
            const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(v, plus), _mm_cmpeq_epi8(v, pad));
            const __m128i ok = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(sign, _mm_or_si128(isLf, isCr)));
            if (_mm_movemask_epi8(ok) != 0xFFFF) {
                stopped = true;
                break;
            }
            lfLanes = _mm_sub_epi8(lfLanes, isLf);
            crLanes = _mm_sub_epi8(crLanes, isCr);
        }
        scan.lfs += SumLanes(lfLanes);
        scan.crs += SumLanes(crLanes);
    }
    scan.size = i;
    ScanBytes(s, n, scan);
}

#endif

// ----------------------------------------------------------- 32 at a time --

#if defined(KALMO_PLAIN_AVX2)

// Which bytes are not plain, by their two halves: a byte's high half picks a
// group of rows of the byte table (one bit each), its low half the groups in
// which that column is not plain; the byte is plain when the two share no
// bit. CR is not plain here; one followed by LF is let through afterwards.
struct NibbleTables {
    std::array<std::uint8_t, 16> high{};
    std::array<std::uint8_t, 16> low{};
    constexpr NibbleTables() {
        constexpr std::uint8_t row0 = 1, other = 2, row2 = 4, row3 = 8, rows46 = 16, rows57 = 32;
        for (int h = 0; h < 16; ++h) {
            high[h] = h == 0               ? row0
                      : h == 2             ? row2
                      : h == 3             ? row3
                      : (h == 4 || h == 6) ? rows46
                      : (h == 5 || h == 7) ? rows57
                                           : other;
        }
        for (int l = 0; l < 16; ++l) {
            std::uint8_t bad = other;
            if (l != 0xA) bad |= row0;              // only LF
            if (l != 0xB && l != 0xF) bad |= row2;  // only "+" and "/"
            if (l > 9 && l != 0xD) bad |= row3;     // digits and "="
            if (l == 0) bad |= rows46;              // "@" and "`"
            if (l > 0xA) bad |= rows57;             // "[" to "_" and "{" to DEL
            low[l] = bad;
        }
    }
};
constexpr NibbleTables kNibbles;

__attribute__((target("avx2"))) std::size_t SumLanes32(__m256i lanes) noexcept {
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::size_t>(_mm_cvtsi128_si64(half)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

// One block of 32: the plain bytes as all-ones lanes, and the LFs and the
// CRs with their LF.
struct Lanes32 {
    __m256i ok, lf, cr;
};

__attribute__((target("avx2"))) inline Lanes32 Classify32(const unsigned char* s, __m256i high, __m256i low) noexcept {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
    const __m256i rows = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i columns = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
    const __m256i isLf = _mm256_cmpeq_epi8(v, lf);
    const __m256i isCr = _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(next, lf));
    const __m256i plain = _mm256_cmpeq_epi8(_mm256_and_si256(rows, columns), _mm256_setzero_si256());
    return {_mm256_or_si256(plain, isCr), isLf, isCr};
}

// Two blocks a turn, with one test for both; the turn that holds a byte that
// is not plain is left to the byte scan, which stops at the same byte.
__attribute__((target("avx2"))) void ScanVector32(const unsigned char* s, std::size_t n, PlainScan& scan) noexcept {
    const __m256i high =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kNibbles.high.data())));
    const __m256i low =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kNibbles.low.data())));
    std::size_t i = 0;
    bool stopped = false;
    while (!stopped && i + 65 <= n) {
        std::size_t turns = std::min<std::size_t>(kBlocksPerSum / 2, (n - 1 - i) / 64);
        __m256i lfLanes = _mm256_setzero_si256();
        __m256i crLanes = _mm256_setzero_si256();
        for (; turns > 0; --turns, i += 64) {
            const Lanes32 a = Classify32(s + i, high, low);
            const Lanes32 b = Classify32(s + i + 32, high, low);
            if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(a.ok, b.ok))) != 0xFFFFFFFFu) {
                stopped = true;
                break;
            }
            lfLanes = _mm256_sub_epi8(_mm256_sub_epi8(lfLanes, a.lf), b.lf);
            crLanes = _mm256_sub_epi8(_mm256_sub_epi8(crLanes, a.cr), b.cr);
        }
        scan.lfs += SumLanes32(lfLanes);
        scan.crs += SumLanes32(crLanes);
    }
    scan.size = i;
    ScanBytes(s, n, scan);
}

bool HasAvx2() noexcept {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

#endif

}  // namespace

bool ScanPlainWith(PlainScanWidth width, std::string_view text, PlainScan& scan) noexcept {
    scan = PlainScan{};
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    switch (width) {
        case PlainScanWidth::Byte: ScanBytes(s, text.size(), scan); return true;
        case PlainScanWidth::Vector16:
#if defined(__SSE2__)
            ScanVector16(s, text.size(), scan);
            return true;
#else
            return false;
#endif
        case PlainScanWidth::Vector32:
#if defined(KALMO_PLAIN_AVX2)
            if (!HasAvx2()) return false;
            ScanVector32(s, text.size(), scan);
            return true;
#else
            return false;
#endif
    }
    return false;
}

PlainScan ScanPlain(std::string_view text) noexcept {
    PlainScan scan;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
#if defined(KALMO_PLAIN_AVX2)
    if (HasAvx2()) {
        ScanVector32(s, text.size(), scan);
        return scan;
    }
#endif
#if defined(__SSE2__)
    ScanVector16(s, text.size(), scan);
#else
    ScanBytes(s, text.size(), scan);
#endif
    return scan;
}

}  // namespace kalmo
