/*
 * Encodes and decodes Base64 with CBase64 and checks the results against the RFC 4648 vectors and
 * against OpenSSL's one-shot encoder laid out in 76-character lines ending in CR LF. EncodeAppend
 * keeps a line position (GroupCount) from one call to the next, and Reset clears it, so the tests
 * compare text built from many calls with text built from one. Decoding is checked through
 * BytesOf, and piece by piece through DecodePiece with a carry string. Two local reference
 * decoders set the rule that pieces cut anywhere, damaged or not, must follow.
 */
#include "armour/CBase64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/Base64Text.h"

namespace kalmo {
namespace {

// The text one EncodeAppend call adds, the line position running on in codec.
std::string Encode(CBase64& codec, std::string_view bytes, bool noBreaks) {
    std::string text;
    // Gives back only what this call appended, while codec keeps its line position for the next
    // call.
    codec.EncodeAppend(bytes, noBreaks, text);
    return text;
}

std::string Bytes(std::size_t n, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    // Fixed by the seed, so each size gives the same bytes on every run.
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// The expected armour body for bytes encoded from a fresh line: OpenSSL's
// one-shot Base64, cut into 76-character lines each followed by CR LF.
std::string Reference(const std::string& bytes) {
    // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes plus a NUL: 58 bytes
    // need 4 * 20 + 1 = 81; the NUL is then dropped by the resize to the returned length.
    std::string flat(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(flat.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    flat.resize(static_cast<std::size_t>(n));
    std::string out;
    for (std::size_t i = 0; i < flat.size(); i += 76) {
        out += flat.substr(i, 76);
        // A CR LF follows each full 76-character line, the last one too when it is full: 57 bytes
        // give 76 characters and CR LF (78), and 58 bytes give 76, CR LF, then 4 characters with
        // no line end (82).
        if (i + 76 <= flat.size()) out += "\r\n";
    }
    return out;
}

TEST(CBase64, PublishedVectors) {
    // RFC 4648 section 10.
    const std::pair<const char*, const char*> rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : rows) {
        CBase64 codec;
        EXPECT_EQ(Encode(codec, plain, false), coded) << plain;
        EXPECT_EQ(BytesOf(coded), plain) << coded;
    }
}

class CBase64Sizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CBase64Sizes, OneCallMatchesReferenceLayoutAndRoundTrips) {
    const std::string bytes = Bytes(GetParam(), static_cast<std::uint32_t>(GetParam()));
    CBase64 codec;
    const std::string text = Encode(codec, bytes, false);
    EXPECT_EQ(text, Reference(bytes));
    EXPECT_EQ(BytesOf(text), bytes);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CBase64Sizes,
                         ::testing::Values(1, 2, 3, 4, 56, 57, 58, 59, 113, 114, 115, 4096, 100000));

TEST(CBase64, LineBoundaryAt57And58Bytes) {
    CBase64 codec;
    const std::string t57 = Encode(codec, Bytes(57), false);
    ASSERT_EQ(t57.size(), 78u);
    EXPECT_EQ(t57.substr(76), "\r\n");
    EXPECT_EQ(t57.find('='), std::string::npos);

    ASSERT_TRUE(codec.Reset());
    // After Reset, 58 bytes are 19 full groups and 1 byte left over, which becomes a second line
    // of two characters and "==".
    const std::string t58 = Encode(codec, Bytes(58), false);
    ASSERT_EQ(t58.size(), 82u);
    EXPECT_EQ(t58.substr(76, 2), "\r\n");
    EXPECT_EQ(t58.substr(80), "==");
}

// Successive calls with multiples of three and a last remainder join into the
// text of one call: the line position runs on across calls.
TEST(CBase64, SplitCallsEqualOneCall) {
    // Only the last piece of a split leaves a remainder, so each earlier call ends on a whole
    // group; the sums are 58, 116, 61, 60, 173, 3103 and 361 bytes, and zero-length pieces sit
    // between them.
    const std::vector<std::vector<std::size_t>> splits = {
        {30, 27, 1},      {57, 57, 2}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1},
        {0, 54, 0, 6, 0}, {171, 0, 2}, {3000, 99, 4},
        {300, 3, 57, 1},
    };
    for (const auto& split : splits) {
        const std::size_t total = std::accumulate(split.begin(), split.end(), std::size_t{0});
        const std::string bytes = Bytes(total, static_cast<std::uint32_t>(total));
        CBase64 whole;
        const std::string expected = Encode(whole, bytes, false);

        CBase64 pieces;
        std::string joined;
        std::size_t at = 0;
        for (std::size_t n : split) {
            joined += Encode(pieces, bytes.substr(at, n), false);
            at += n;
        }
        EXPECT_EQ(joined, expected) << "split of " << total << " bytes";
        // The line positions must also agree, not just the text.
        EXPECT_EQ(pieces.GroupCount(), whole.GroupCount());
    }
}

TEST(CBase64, EmptyCallChangesNothing) {
    CBase64 codec;
    // 30 bytes are 10 groups, so 40 characters and a GroupCount of 10, which an empty call then
    // leaves alone.
    EXPECT_EQ(Encode(codec, Bytes(30), false).size(), 40u);
    EXPECT_EQ(codec.GroupCount(), 10);
    EXPECT_EQ(Encode(codec, std::string(), false), "");
    EXPECT_EQ(codec.GroupCount(), 10);
}

TEST(CBase64, ResetStartsANewLine) {
    CBase64 codec;
    (void)Encode(codec, Bytes(30), false);
    ASSERT_TRUE(codec.Reset());
    EXPECT_EQ(Encode(codec, Bytes(57), false), Reference(Bytes(57)));
}

TEST(CBase64, NoBreaksCountsButWritesNoLineEnds) {
    CBase64 codec;
    const std::string bytes = Bytes(120);
    const std::string text = Encode(codec, bytes, true);
    EXPECT_EQ(text.size(), 160u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // 120 bytes are 40 groups, 160 characters, and with 19 groups to a line the count wraps to 40
    // % 19 = 2 as though line ends had been written.
    EXPECT_EQ(codec.GroupCount(), 40 % 19);
}

// Line ends are ignored wherever they stand, also inside a group.
TEST(CBase64, DecodeIgnoresCrAndLfAnywhere) {
    const std::string bytes = Bytes(40);
    CBase64 codec;
    std::string flat = Encode(codec, bytes, true);
    for (std::size_t pos = 0; pos <= flat.size(); ++pos) {
        for (const char* brk : {"\r\n", "\n", "\r", "\n\r\n"}) {
            std::string text = flat;
            // Every break kind goes at every position, before the first character and after the
            // last included.
            text.insert(pos, brk);
            EXPECT_EQ(BytesOf(text), bytes) << "break at " << pos;
        }
    }
}

TEST(CBase64, DamagedTextDecodesShortWithoutAlert) {
    CBase64 codec;
    EXPECT_EQ(BytesOf(""), "");
    const std::string bytes = Bytes(30);
    std::string text = Encode(codec, bytes, true);
    text.insert(8, " ");
    EXPECT_LT(BytesOf(text).size(), bytes.size());
    // An incomplete last group delivers nothing for it.
    EXPECT_EQ(BytesOf("Zm9vYg").size(), 3u);
    // "=" ends the data.
    EXPECT_EQ(BytesOf("Zg==Zm9v"), "f");
}

// A plain decoder: groups of four alphabet characters, stopping at the first
// group that is not (after the bytes of an "=" or "==" group).
std::string ReferenceDecode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
        int v[4];
        for (int j = 0; j < 4; ++j) {
            const std::size_t p = alphabet.find(text[at + j]);
            // -1 marks a character outside the alphabet and -2 marks "="; for "Zm8=" the values
            // 25, 38, 60, -2 give (25 << 2) | (38 >> 4) = 102 and ((38 & 15) << 4) | (60 >> 2) =
            // 111, then stop at the "=".
            v[j] = p == std::string::npos ? (text[at + j] == '=' ? -2 : -1) : static_cast<int>(p);
        }
        if (v[0] < 0 || v[1] < 0) break;
        out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
        if (v[2] == -2 && v[3] == -2) break;
        // A group with a character outside the alphabet gives none of its bytes: whatever was
        // already taken from it is removed before stopping.
        if (v[2] < 0) {
            out.pop_back();
            break;
        }
        out += static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
        if (v[3] == -2) break;
        if (v[3] < 0) {
            out.resize(out.size() - 2);
            break;
        }
        out += static_cast<char>(((v[2] & 3) << 6) | v[3]);
    }
    return out;
}

// A piece decodes as the characters of its whole groups, line ends removed,
// decode on their own; the rest waits for the next piece (or, with final, is
// dropped). Cut anywhere, damaged or not, the pieces give what that rule
// gives, and a clean text gives its bytes whatever the cuts.
std::string PiecewiseByTheRule(const std::vector<std::string>& pieces) {
    std::string carry, out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string text = carry;
        for (char c : pieces[i]) {
            if (c != '\r' && c != '\n') text += c;
        }
        // All but the last piece decode only whole groups and carry the rest: carry "Zm9" plus
        // "v\r\nYg" gives "Zm9vYg", decodes "Zm9v" and carries "Yg"; the last piece decodes
        // everything, so a short tail gives nothing.
        const std::size_t n = i + 1 == pieces.size() ? text.size() : text.size() / 4 * 4;
        out += ReferenceDecode(text.substr(0, n));
        carry = text.substr(n);
    }
    return out;
}

std::string Piecewise(const std::vector<std::string>& pieces) {
    std::string carry, out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The output area is sized from this piece's length alone.
        std::string area(CBase64::MaxDecoded(pieces[i].size()), '\0');
        const std::size_t n = CBase64::DecodePiece(pieces[i], i + 1 == pieces.size(), carry,
                                                   reinterpret_cast<std::uint8_t*>(area.data()));
        // At most three characters may be carried between pieces, and none after the final piece.
        EXPECT_LE(carry.size(), 3u);
        out.append(area, 0, n);
    }
    EXPECT_TRUE(carry.empty());
    return out;
}

TEST(CBase64, PiecesCutAnywhereDecodeByTheRule) {
    const std::string bytes = Bytes(5000, 9);
    CBase64 codec;
    const std::string armour = Encode(codec, bytes, false);
    std::string lfOnly;
    for (char c : armour) {
        if (c != '\r') lfOnly += c;
    }
    std::string damaged = armour;
    damaged[3001] = '*';
    std::string padInside = armour;
    padInside.replace(2000, 4, "QQ==");
    std::string highBit = lfOnly;
    highBit[777] = static_cast<char>(0xC1);
    std::string oneEq = armour;
    oneEq.replace(1500, 4, "QUE=");
    const std::pair<const char*, std::string> texts[] = {
        {"Armour", armour},   {"LfOnly", lfOnly}, {"Damaged", damaged},    {"PadInside", padInside},
        {"HighBit", highBit}, {"OneEq", oneEq},   {"Short", "Zm9v\r\nYg"}, {"OnlyBreaks", "\r\n\r\n"},
    };
    std::mt19937 rng(3);
    for (const auto& [name, text] : texts) {
        for (int round = 0; round < 50; ++round) {
            std::vector<std::string> pieces;
            for (std::size_t at = 0; at < text.size();) {
                // The first 25 rounds cut pieces of 0 to 8 bytes, the rest pieces of up to 299; a
                // zero-length piece is also handed to DecodePiece.
                const std::size_t n = std::min<std::size_t>(text.size() - at, rng() % (round < 25 ? 9 : 300));
                pieces.push_back(text.substr(at, n));
                at += n;
            }
            if (pieces.empty()) pieces.emplace_back();
            SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
            const std::string got = Piecewise(pieces);
            EXPECT_EQ(got, PiecewiseByTheRule(pieces));
            // Only the two undamaged texts must give back the original bytes; the damaged ones
            // need only match the rule.
            if (text == armour || text == lfOnly) {
                EXPECT_EQ(got, bytes);
            }
        }
    }
}

}  // namespace
}  // namespace kalmo
