/*
 * Checks the platform layer's small services: alerts sent to a handler that can be swapped, a
 * millisecond tick counter, the directory of the running executable, and locking and wiping
 * memory. Each test calls these functions directly and puts back any handler it replaced.
 */
#include "platform/Alert.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kalmo {
namespace {

TEST(Alert, GoesToTheInstalledHandlerAndBackToTheDefault) {
    std::vector<std::string> seen;
    AlertHandler previous = SetAlertHandler([&](const std::string& t) { seen.push_back(t); });
    ShowAlert("Sigterm in: CIsaac::GetRandom()");
    ASSERT_EQ(seen, std::vector<std::string>{"Sigterm in: CIsaac::GetRandom()"});

    // A handler that throws must not take the caller down.
    SetAlertHandler([](const std::string&) { throw 1; });
    ShowAlert("ignored");
    // Putting back the handler that was there before stops this test's handlers from reaching
    // later tests.
    SetAlertHandler(previous);
}

TEST(Platform, TickCountIsMonotonicMilliseconds) {
    const std::uint32_t a = GetTickCount();
    const std::uint32_t b = GetTickCount();
    // The subtraction is done in unsigned 32-bit arithmetic, so a counter that wraps between the
    // two reads still gives a small difference.
    EXPECT_LE(static_cast<std::uint32_t>(b - a), 1000u);
}

TEST(Platform, ExecutableDirectoryHoldsThisTest) {
    const std::string dir = ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(dir + "platform_tests"));
}

TEST(Platform, LockAndWipe) {
    std::vector<unsigned char> secret(10000, 0xA5);
    const bool locked = LockMemory(secret.data(), secret.size());  // may be refused; never fails hard
    SecureWipe(secret.data(), secret.size());
    for (unsigned char c : secret) ASSERT_EQ(c, 0);
    if (locked) UnlockMemory(secret.data(), secret.size());
    EXPECT_FALSE(LockMemory(nullptr, 10));
}

}  // namespace
}  // namespace kalmo
