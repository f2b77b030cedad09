// The pad stream against pads drawn one generator word at a time: the
// stretches drawn in one go, the 64-bit XOR and the CBC chain taken out must
// give the same bytes whatever the calls' block counts, across the stretch
// boundaries too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cipher/PadStream.h"
#include "random/CIsaac.h"

namespace kalmo {
namespace {

constexpr std::size_t kBlock = PadStream::kBlockSize;
const std::uint8_t kMask[8] = {0xA5, 0x01, 0xFF, 0x00, 0x7E, 0x80, 0x33, 0xC3};
const std::uint8_t kSeed[8] = {9, 8, 7, 6, 5, 4, 3, 2};

// The pads of the first n blocks: R0 = mask | w0 | w1, then four words per
// pad, each drawn alone and stored least significant byte first.
std::vector<std::uint8_t> ReferencePads(std::size_t n) {
    CIsaac gen;
    EXPECT_TRUE(gen.InitSession(kSeed, 8));
    std::vector<std::uint8_t> pads(kMask, kMask + 8);
    auto word = [&] {
        const std::uint32_t w = gen.GetRandom();
        for (int i = 0; i < 4; ++i) pads.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    };
    word();
    word();
    while (pads.size() < n * kBlock) word();
    pads.resize(n * kBlock);
    return pads;
}

struct MaskCase {
    const char* name;
    std::vector<std::size_t> calls;  // blocks per Mask call
    bool chain;
};

class PadStreamMask : public testing::TestWithParam<MaskCase> {};

TEST_P(PadStreamMask, EqualsTheOneWordDraw) {
    const MaskCase& c = GetParam();
    std::size_t total = 0;
    for (std::size_t n : c.calls) total += n;
    std::mt19937 rng(5);
    std::vector<std::uint8_t> data(total * kBlock), chain(total * kBlock);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (auto& b : chain) b = static_cast<std::uint8_t>(rng());
    const std::vector<std::uint8_t> pads = ReferencePads(total);

    std::vector<std::uint8_t> masked = data;
    PadStream stream;
    ASSERT_TRUE(stream.Start(kMask, kSeed));
    std::size_t at = 0;  // first block of the call
    for (std::size_t n : c.calls) {
        ASSERT_TRUE(stream.Mask(masked.data() + at * kBlock, n, c.chain ? chain.data() + at * kBlock : nullptr));
        for (std::size_t i = at * kBlock; i < (at + n) * kBlock; ++i) {
            std::uint8_t expected = data[i] ^ pads[i];
            // The chain is the call's own: its first block takes none.
            if (c.chain && i >= (at + 1) * kBlock) expected ^= chain[i - kBlock];
            ASSERT_EQ(masked[i], expected) << "block " << i / kBlock << ", byte " << i % kBlock;
        }
        at += n;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, PadStreamMask,
                         testing::Values(MaskCase{"OneBlock", {1}, false}, MaskCase{"OneStretch", {256}, false},
                                         MaskCase{"JustOverAStretch", {257}, false},
                                         MaskCase{"ManyStretches", {1000}, false},
                                         MaskCase{"CallsAcrossStretches", {255, 2, 300, 0, 1}, false},
                                         MaskCase{"ChainOneStretch", {256}, true},
                                         MaskCase{"ChainManyStretches", {700}, true},
                                         MaskCase{"ChainCallsAcrossStretches", {3, 256, 0, 513, 1}, true}),
                         [](const testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(PadStream, StartRestartsTheStream) {
    PadStream stream;
    std::vector<std::uint8_t> first(40 * kBlock, 0), second(40 * kBlock, 0);
    ASSERT_TRUE(stream.Start(kMask, kSeed));
    ASSERT_TRUE(stream.Mask(first.data(), 40));
    ASSERT_TRUE(stream.Start(kMask, kSeed));
    ASSERT_TRUE(stream.Mask(second.data(), 40));
    EXPECT_EQ(first, ReferencePads(40));
    EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace kalmo
