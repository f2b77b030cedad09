// The Linux slow poll and its record writer.
#include "random/linux/PoolWriter.h"
#include "random/linux/SlowPoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kalmo {
namespace {

TEST(PoolWriter, TakesWholeRecordsAndClosesAtTheFirstMisfit) {
    std::uint8_t pool[10];
    std::memset(pool, 0xEE, sizeof pool);
    PoolWriter out(pool, 8);
    const std::uint8_t a[3] = {1, 2, 3}, b[4] = {4, 5, 6, 7}, c[2] = {8, 9};
    EXPECT_TRUE(out.Append(a, 3));
    EXPECT_TRUE(out.Append(b, 4));
    EXPECT_EQ(out.Room(), 1u);
    EXPECT_FALSE(out.Append(c, 2));  // one byte of room: nothing of it is written
    EXPECT_TRUE(out.Closed());
    EXPECT_FALSE(out.Append(c, 1));  // would fit, but the poll has ended
    EXPECT_FALSE(out.Append(c, 0));
    EXPECT_EQ(out.Written(), 7u);
    const std::uint8_t expected[10] = {1, 2, 3, 4, 5, 6, 7, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(pool, expected, sizeof pool), 0);
}

TEST(PoolWriter, ExactFitIsTaken) {
    std::uint8_t pool[4];
    PoolWriter out(pool, 4);
    const std::uint8_t a[4] = {1, 2, 3, 4};
    EXPECT_TRUE(out.Append(a, 4));
    EXPECT_FALSE(out.Closed());
    EXPECT_EQ(out.Room(), 0u);
}

class PollSizes : public ::testing::TestWithParam<std::size_t> {};

// Bytes from the result to the pool's end, and a guard after it, must keep
// the filler: nothing past the last whole record is ever touched.
TEST_P(PollSizes, NeverWritesPastTheLastWholeRecord) {
    const std::size_t size = GetParam();
    constexpr std::size_t kGuard = 4096;
    std::vector<std::uint8_t> buf(size + kGuard, 0xA5);
    const std::size_t n = linux_slow_poll(buf.data(), size);
    ASSERT_LE(n, size);
    EXPECT_TRUE(
        std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(n), buf.end(), [](std::uint8_t x) { return x == 0xA5; }))
        << "written " << n << " of " << size;
    if (size >= 4096) {
        EXPECT_GT(n, 256u);
    }
}

INSTANTIATE_TEST_SUITE_P(Pools, PollSizes, ::testing::Values(0, 1, 255, 256, 300, 4096, 65536, 0x40000));

TEST(SlowPoll, FillsMostOfTheFullPoolAndDiffersEachTime) {
    std::vector<std::uint8_t> a(0x40000, 0), b(0x40000, 0);
    const std::size_t na = linux_slow_poll(a.data(), a.size());
    const std::size_t nb = linux_slow_poll(b.data(), b.size());
    EXPECT_GT(na, 4096u);
    EXPECT_GT(nb, 4096u);
    EXPECT_NE(a, b);
    // The kernel's bytes lead: the first record alone must differ.
    EXPECT_NE(std::memcmp(a.data(), b.data(), 256), 0);
}

TEST(SlowPoll, NullPoolGivesNothing) { EXPECT_EQ(linux_slow_poll(nullptr, 100), 0u); }

}  // namespace
}  // namespace kalmo
