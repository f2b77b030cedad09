// The ISAAC core, session seeding and drawing.
#include "random/CIsaac.h"

#include "support/IsaacPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace kalmo {
namespace {

using Peer = CIsaacTestPeer;

// Builds a fresh generator and seeds it through InitSession. A refused seed is recorded as a
// failure in the calling test, but the generator is still returned. The seed is taken by value so
// callers can pass brace lists.
std::unique_ptr<CIsaac> SessionFrom(std::vector<std::uint8_t> seed) {
    auto g = std::make_unique<CIsaac>();
    EXPECT_TRUE(g->InitSession(seed.data(), static_cast<std::int32_t>(seed.size())));
    return g;
}

// The published reference vector: an all-zero seed, randinit, then one
// generation step gives 0xF650E4C8 as its first word.
TEST(IsaacCore, ZeroSeedMatchesReferenceVector) {
    auto g = std::make_unique<CIsaac>();
    Peer::Randinit(*g);
    // After randinit a full batch of 256 result words is ready to be drawn.
    EXPECT_EQ(Peer::Count(*g), 256u);
    // Draws hand out results from index 255 downward, so this word is also the first draw. The
    // zero-seed session test below expects the same value.
    EXPECT_EQ(Peer::Results(*g)[255], 0x182600F3u);
    EXPECT_EQ(Peer::Results(*g)[0], 0xE76DD339u);
    // Refill runs one generation step by hand and replaces the whole batch. Its word 0 is the
    // value the reference vector gives.
    Peer::Refill(*g);
    EXPECT_EQ(Peer::Results(*g)[0], 0xF650E4C8u);
}

TEST(IsaacCore, EightByteSeedGivesKnownFirstWords) {
    auto g = SessionFrom({1, 2, 3, 4, 5, 6, 7, 8});
    // These are the first two draws, results 255 and 254 of the first batch.
    EXPECT_EQ(g->GetRandom(), 0xC987111Fu);
    EXPECT_EQ(g->GetRandom(), 0x33949FA5u);
}

TEST(IsaacCore, ZeroSessionSeedEqualsZeroReferenceState) {
    auto g = SessionFrom(std::vector<std::uint8_t>(8, 0));
    // Eight zero bytes reach the same state as Randinit alone, so the first draw equals the word
    // 255 checked at the top of the file.
    EXPECT_EQ(g->GetRandom(), 0x182600F3u);
}

TEST(IsaacDraw, BatchIsHandedOutFromTheTopThenANewBatchStarts) {
    auto g = SessionFrom({9, 8, 7, 6, 5, 4, 3, 2});
    // This snapshot is taken before any draw, so the loop below can walk it from the top.
    const std::vector<std::uint32_t> batch = Peer::ResultWords(*g);
    // Indices 255 down to 0 are 256 draws, which use up the batch exactly and leave Count at 0.
    for (int i = 255; i >= 0; --i) ASSERT_EQ(g->GetRandom(), batch[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(Peer::Count(*g), 0u);

    // The twin steps its state by hand; the 257th draw must be its word 255.
    auto twin = SessionFrom({9, 8, 7, 6, 5, 4, 3, 2});
    // The twin is stepped once without drawing, so its batch is what g must produce when its 257th
    // draw forces a refill.
    Peer::Refill(*twin);
    EXPECT_EQ(g->GetRandom(), Peer::Results(*twin)[255]);
    // The 257th draw refilled the batch to 256 words and took one, which leaves 255.
    EXPECT_EQ(Peer::Count(*g), 255u);
    EXPECT_EQ(g->GetRandom(), Peer::Results(*twin)[254]);
}

TEST(IsaacDraw, WordsInBulkAreTheWordsOneByOne) {
    // Runs that start and end inside a batch, on its border, and span several.
    auto one = SessionFrom({1, 2, 3, 4, 5, 6, 7, 8});
    auto bulk = SessionFrom({1, 2, 3, 4, 5, 6, 7, 8});
    // The runs add up on the same pair of generators: 0, 1 and 3 use 4 words, 252 ends exactly at
    // 256, and the next 256 ends at 512. Then 255 stops one short of 768, 1 lands on that border,
    // 600 crosses 1024 and 1280, and 4 ends at 1372.
    for (std::size_t n : {0u, 1u, 3u, 252u, 256u, 255u, 1u, 600u, 4u}) {
        // got is filled with a filler word so that any slot Draw leaves untouched shows up as a
        // mismatch.
        std::vector<std::uint32_t> expected(n), got(n, 0xdeadbeef);
        for (auto& w : expected) w = one->GetRandom();
        ASSERT_TRUE(bulk->Draw(got.data(), n));
        ASSERT_EQ(got, expected) << n;
        // Equal counts mean both generators sit at the same place in their batch, so the next run
        // starts aligned.
        ASSERT_EQ(Peer::Count(*bulk), Peer::Count(*one)) << n;
    }
}

// Describes one InitSession call that must be refused. null selects a null byte pointer, length is
// the size claimed, and name becomes the test-name suffix.
struct Refusal {
    const char* name;
    bool null;
    std::int32_t length;
};

class InitSessionRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(InitSessionRefusal, LeavesStateAsItWas) {
    auto g = SessionFrom({1, 2, 3, 4, 5, 6, 7, 8});
    // One draw first, so the state is mid-batch rather than freshly seeded. A refusal that reset
    // anything would then be visible.
    g->GetRandom();
    const auto results = Peer::ResultWords(*g);
    const auto memory = Peer::MemoryWords(*g);
    const auto counters = Peer::Counters(*g);

    // The 64 bytes cover every length tried, so only the pointer and the length decide the
    // refusal.
    std::vector<std::uint8_t> bytes(64, 0x5A);
    const Refusal r = GetParam();
    EXPECT_FALSE(g->InitSession(r.null ? nullptr : bytes.data(), r.length));

    EXPECT_EQ(Peer::ResultWords(*g), results);
    EXPECT_EQ(Peer::MemoryWords(*g), memory);
    EXPECT_EQ(Peer::Counters(*g), counters);
    // This is the second word of the {1..8} stream, which shows the draw position also survived
    // the refusal.
    EXPECT_EQ(g->GetRandom(), 0x33949FA5u);
}

// The refused cases are zero, below eight, not a whole number of words (9 and 30), over 32 (36),
// negative, and a null pointer with a valid length. The next test accepts 8, 12, … 32.
INSTANTIATE_TEST_SUITE_P(Lengths, InitSessionRefusal,
                         ::testing::Values(Refusal{"zero", false, 0}, Refusal{"four", false, 4},
                                           Refusal{"seven", false, 7}, Refusal{"nine", false, 9},
                                           Refusal{"thirty", false, 30}, Refusal{"thirtysix", false, 36},
                                           Refusal{"negative", false, -8}, Refusal{"null", true, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InitSession, AcceptsEveryWholeWordLengthFromEightToThirtyTwo) {
    std::vector<std::uint8_t> seed(32);
    // The bytes are 1, 8, 15, … so every word of seed is non-zero and differs from the zero used
    // for a missing word.
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
    auto g = std::make_unique<CIsaac>();
    std::vector<std::uint32_t> firstWords;
    // One generator is reseeded each round, which also checks that reseeding resets Count to 256.
    for (std::int32_t len = 8; len <= 32; len += 4) {
        EXPECT_TRUE(g->InitSession(seed.data(), len)) << len;
        EXPECT_EQ(Peer::Count(*g), 256u) << len;
        firstWords.push_back(g->GetRandom());
    }
    // Every extra word of seed is taken in: no two lengths share a stream.
    std::sort(firstWords.begin(), firstWords.end());
    // After sorting, no equal neighbours means all seven first words are distinct.
    EXPECT_EQ(std::adjacent_find(firstWords.begin(), firstWords.end()), firstWords.end());
}

TEST(InitSession, SequenceDependsOnlyOnTheSeed) {
    const std::vector<std::uint8_t> seed{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
    auto a = SessionFrom(seed);
    auto b = SessionFrom(seed);
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 1000; ++i) {
        first.push_back(a->GetRandom());
        ASSERT_EQ(first.back(), b->GetRandom()) << i;
    }
    // Re-seeding a used generator restarts the same sequence.
    ASSERT_TRUE(a->InitSession(seed.data(), 8));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a->GetRandom(), first[static_cast<std::size_t>(i)]) << i;

    // Missing words are zero: twelve bytes ending in four zeros match eight.
    std::vector<std::uint8_t> longer = seed;
    longer.insert(longer.end(), 4, 0);
    auto c = SessionFrom(longer);
    // 600 draws cross two batch refills, so the padded seed must match beyond the first batch.
    for (int i = 0; i < 600; ++i) ASSERT_EQ(c->GetRandom(), first[static_cast<std::size_t>(i)]) << i;

    // and a different last byte gives a different stream
    std::vector<std::uint8_t> other = seed;
    // Flipping only the lowest bit of the last byte must already change the stream.
    other[7] ^= 1;
    auto d = SessionFrom(other);
    EXPECT_NE(d->GetRandom(), first[0]);
}

TEST(IsaacDraw, TwoThreadsDrawTheSameWordsAsOneInSomeOrder) {
    const std::vector<std::uint8_t> seed{1, 1, 2, 3, 5, 8, 13, 21};
    auto shared = SessionFrom(seed);
    auto alone = SessionFrom(seed);
    constexpr int kPerThread = 20000;
    // Each thread has its own vector, so only shared->GetRandom is drawn from both threads.
    std::vector<std::uint32_t> got[2];
    auto draw = [&](int t) {
        got[t].reserve(kPerThread);
        for (int i = 0; i < kPerThread; ++i) got[t].push_back(shared->GetRandom());
    };
    std::thread t0(draw, 0), t1(draw, 1);
    t0.join();
    t1.join();

    std::vector<std::uint32_t> all(got[0]);
    all.insert(all.end(), got[1].begin(), got[1].end());
    std::vector<std::uint32_t> expected;
    for (int i = 0; i < 2 * kPerThread; ++i) expected.push_back(alone->GetRandom());
    // Sorting compares the two as multisets. The check fails if any of the 40000 single-thread
    // words is handed out twice or missed.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

// A generator nobody seeded, or one whose draw failed, hands out nothing
// that could pass for key material: Draw says so and gives zeros, and a
// failed one stays refused until it is seeded again.
TEST(IsaacDraw, NothingComesFromAGeneratorThatIsNotSeeded) {
    auto g = std::make_unique<CIsaac>();
    // A newly constructed generator reports Unseeded.
    EXPECT_EQ(g->State(), GeneratorState::Unseeded);
    std::vector<std::uint32_t> words(12, 0xdeadbeef);
    EXPECT_FALSE(g->Draw(words.data(), words.size()));
    // A refused Draw overwrites the filler with zeros rather than leaving it.
    EXPECT_EQ(words, std::vector<std::uint32_t>(12, 0));
    EXPECT_EQ(g->GetRandom(), 0u);

    const std::uint8_t seed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(g->InitSession(seed, 8));
    EXPECT_EQ(g->State(), GeneratorState::Seeded);
    // The peer forces the draw path to fail on a seeded generator.
    Peer::FailDraws(*g);
    std::fill(words.begin(), words.end(), 0xdeadbeef);
    EXPECT_FALSE(g->Draw(words.data(), words.size()));
    EXPECT_EQ(words, std::vector<std::uint32_t>(12, 0));
    EXPECT_EQ(g->State(), GeneratorState::DrawFailed);
    // Lifting the forced failure is not enough: the DrawFailed state still refuses draws until a
    // reseed.
    Peer::FailDraws(*g, false);
    EXPECT_FALSE(g->Draw(words.data(), 1));
    EXPECT_EQ(g->GetRandom(), 0u);

    ASSERT_TRUE(g->InitSession(seed, 8));
    // The reseeded stream starts with the same first word as a fresh {1..8} session, so the failed
    // period leaves no trace in it.
    EXPECT_EQ(g->GetRandom(), 0xC987111Fu);
}

}  // namespace
}  // namespace kalmo
