// Digests and the stirring of the global generator with tick counts.
#include "random/Stir.h"

#include "random/CIsaac.h"
#include "random/Digest.h"
#include "support/IsaacPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kalmo {
namespace {

// Lower-case hex, two digits per byte, high nibble first.
std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// A message and the RIPEMD-160 it must hash to, written as hex.
struct DigestVector {
    const char* name;
    std::string message;
    const char* ripemd160;
};

class Ripemd160Vectors : public ::testing::TestWithParam<DigestVector> {};

// The vectors published with RIPEMD-160.
TEST_P(Ripemd160Vectors, MatchPublished) {
    std::uint8_t d[20];
    ASSERT_TRUE(Ripemd160(GetParam().message.data(), GetParam().message.size(), d));
    EXPECT_EQ(Hex(d, 20), GetParam().ripemd160);
}

INSTANTIATE_TEST_SUITE_P(
    Published, Ripemd160Vectors,
    ::testing::Values(DigestVector{"Empty", "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
                      DigestVector{"Abc", "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
                      DigestVector{"MessageDigest", "message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
                      DigestVector{"MillionA", std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Digest, PiecesHashAsOneBuffer) {
    const std::string whole = "message digest";
    // The middle piece has zero length, so an empty piece must not change the hash.
    const DigestPiece pieces[] = {{whole.data(), 3}, {whole.data() + 3, 0}, {whole.data() + 3, whole.size() - 3}};
    std::uint8_t one[20], split[20];
    ASSERT_TRUE(Ripemd160(whole.data(), whole.size(), one));
    ASSERT_TRUE(Ripemd160(pieces, 3, split));
    EXPECT_EQ(Hex(one, 20), Hex(split, 20));

    // SHA-256 of "abc", the published vector.
    std::uint8_t sha[32];
    const DigestPiece abc{"abc", 3};
    ASSERT_TRUE(Sha256(&abc, 1, sha));
    EXPECT_EQ(Hex(sha, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TickText, JoinsUnsignedDecimalsWithNothingBetween) {
    EXPECT_EQ(TickText({}), "");
    EXPECT_EQ(TickText({0}), "0");
    // The four ticks are concatenated with no separator between them.
    EXPECT_EQ(TickText({4294967295u, 0, 7, 120}),
              "4294967295"
              "0"
              "7"
              "120");
}

std::unique_ptr<CIsaac> Seeded() {
    const std::uint8_t seed[8] = {3, 1, 4, 1, 5, 9, 2, 6};
    auto g = std::make_unique<CIsaac>();
    EXPECT_TRUE(g->InitSession(seed, 8));
    return g;
}

TEST(StirWithTicks, NoTicksLeavesTheGeneratorAlone) {
    auto g = Seeded();
    auto twin = Seeded();
    StirWithTicks(*g, {});
    // 300 draws run past one batch, so an empty tick list must leave the refills unchanged too.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(g->GetRandom(), twin->GetRandom());
}

TEST(StirWithTicks, ScattersTheDigestOfTheJoinedText) {
    // Eight ticks of 1234567890 join into the 80-digit published message.
    const std::vector<std::uint32_t> ticks(8, 1234567890u);
    // The five 32-bit words the test expects StirWithTicks to place for the joined text.
    const std::uint32_t digestWords[5] = {0x452e759bu, 0x394b3d57u, 0x32d3dbf4u, 0xbf82ab3cu, 0xfb6b3263u};

    auto g = Seeded();
    // The positions are the generator's next two words, a byte each.
    auto twin = Seeded();
    const std::uint32_t w0 = twin->GetRandom(), w1 = twin->GetRandom();
    // The first four positions are w0's bytes from low to high, and the fifth is w1's low byte.
    // Each is 0..255, an index into the 256 results.
    const std::size_t pos[5] = {w0 & 255, w0 >> 8 & 255, w0 >> 16 & 255, w0 >> 24, w1 & 255};
    std::vector<std::uint32_t> expected = CIsaacTestPeer::ResultWords(*twin);
    // If two positions coincide, the later digest word wins in the expected array.
    for (int k = 0; k < 5; ++k) expected[pos[k]] = digestWords[k];

    StirWithTicks(*g, ticks);
    // Only the result words are compared, not the generator's memory or counters.
    EXPECT_EQ(CIsaacTestPeer::ResultWords(*g), expected);
}

}  // namespace
}  // namespace kalmo
