// The global generator: seeding from the seed file or the poll, scattering,
// and saving the state for the next run.
#include "random/CIsaac.h"

#include "SeedFileText.h"
#include "TempDir.h"
#include "platform/Alert.h"
#include "random/Digest.h"
#include "random/SeedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kalmo {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

class OpenIsaac : public CIsaac {
public:
    using CIsaac::randinit;
    using CIsaac::Refill;
};

// Records alerts for the life of a test.
class AlertLog {
public:
    AlertLog() {
        previous = SetAlertHandler([this](const std::string& t) { texts.push_back(t); });
    }
    ~AlertLog() { SetAlertHandler(previous); }
    std::vector<std::string> texts;

private:
    AlertHandler previous;
};

// A poll that writes a fixed pattern and counts its calls.
struct FakePoll {
    int calls = 0;
    std::size_t lastSize = 0;
    CIsaac::SlowPoll Make() {
        return [this](std::uint8_t* pool, std::size_t size) {
            ++calls;
            lastSize = size;
            for (std::size_t i = 0; i < 1000; ++i) pool[i] = static_cast<std::uint8_t>(i * 31 + 7);
            return std::size_t{1000};
        };
    }
};

std::string Lines(const std::vector<std::uint32_t>& words) {
    std::string s;
    for (const auto w : words) s += std::to_string(w) + "\r\n";
    return s;
}

std::vector<std::uint32_t> SomeWords(std::size_t n, std::uint32_t salt) {
    std::vector<std::uint32_t> w(n);
    for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<std::uint32_t>(i) * 2654435761u ^ salt;
    return w;
}

// A generator seeded straight from the given words, as the reference does.
std::unique_ptr<OpenIsaac> Reference(const std::vector<std::uint32_t>& seed) {
    auto g = std::make_unique<OpenIsaac>();
    std::copy(seed.begin(), seed.end(), g->m_results);
    g->randinit(true);
    return g;
}

std::unique_ptr<CIsaac> FromFile(const std::string& path, FakePoll& poll) {
    auto g = std::make_unique<CIsaac>();
    g->SetSeedFilePath(path);
    g->SetSlowPoll(poll.Make());
    EXPECT_TRUE(g->InitGlobal());
    return g;
}

bool SameState(const CIsaac& a, const CIsaac& b) {
    return a.m_count == b.m_count && a.m_a == b.m_a && a.m_b == b.m_b && a.m_c == b.m_c &&
           std::memcmp(a.m_results, b.m_results, sizeof a.m_results) == 0 &&
           std::memcmp(a.m_memory, b.m_memory, sizeof a.m_memory) == 0;
}

std::vector<std::uint32_t> FileWords(const std::string& path) {
    std::uint32_t w[256] = {};
    EXPECT_EQ(SeedFile::Read(path, w), 256u);
    return {std::begin(w), std::end(w)};
}

// ---------------------------------------------------------------------------
// InitGlobal
// ---------------------------------------------------------------------------

TEST(InitGlobal, CompleteFileOfZerosSeedsLikeAZeroSeed) {
    TempDir dir;
    WriteBytes(dir.File("zuviruriv.rnd"), Lines(std::vector<std::uint32_t>(256, 0)));
    FakePoll poll;
    auto g = FromFile(dir.File("zuviruriv.rnd"), poll);
    EXPECT_EQ(poll.calls, 0);
    EXPECT_EQ(g->GetRandom(), 0x182600F3u);
}

TEST(InitGlobal, CompleteFileAloneDecidesTheStream) {
    TempDir dir;
    const auto seed = SomeWords(256, 0x1234);
    WriteBytes(dir.File("a"), Lines(seed));
    // A 257th line changes nothing.
    auto longer = seed;
    longer.push_back(99);
    WriteBytes(dir.File("b"), Lines(longer));

    FakePoll poll;
    auto first = FromFile(dir.File("a"), poll);
    auto second = FromFile(dir.File("a"), poll);
    auto third = FromFile(dir.File("b"), poll);
    auto ref = Reference(seed);
    EXPECT_EQ(poll.calls, 0);
    EXPECT_TRUE(SameState(*first, *ref));
    EXPECT_TRUE(SameState(*third, *ref));
    for (int i = 0; i < 700; ++i) {
        const auto w = first->GetRandom();
        ASSERT_EQ(w, second->GetRandom()) << i;
        ASSERT_EQ(w, third->GetRandom()) << i;
    }
}

TEST(InitGlobal, IncompleteFileKeepsWordsFiveAndUpAndPollsForTheRest) {
    TempDir dir;
    const auto ten = SomeWords(10, 0xBEEF);
    WriteBytes(dir.File("seed"), Lines(ten));
    FakePoll poll;
    auto g = FromFile(dir.File("seed"), poll);
    EXPECT_EQ(poll.calls, 1);
    EXPECT_EQ(poll.lastSize, CIsaac::kPoolSize);

    // The digest covers the whole pool: the fake's 1000 bytes and the zeros after.
    std::vector<std::uint8_t> pool(CIsaac::kPoolSize, 0);
    for (std::size_t i = 0; i < 1000; ++i) pool[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::uint8_t d[20];
    ASSERT_TRUE(Ripemd160(pool.data(), pool.size(), d));
    std::vector<std::uint32_t> seed(256, 0);
    for (std::size_t k = 0; k < 5; ++k)
        seed[k] = d[4 * k] | d[4 * k + 1] << 8 | d[4 * k + 2] << 16 | static_cast<std::uint32_t>(d[4 * k + 3]) << 24;
    for (std::size_t k = 5; k < 10; ++k) seed[k] = ten[k];
    EXPECT_TRUE(SameState(*g, *Reference(seed)));
}

struct PollCase {
    const char* name;
    int lines;  // -1: no file at all
};

class InitGlobalPolls : public ::testing::TestWithParam<PollCase> {};

TEST_P(InitGlobalPolls, WhenTheFileIsNotComplete) {
    TempDir dir;
    if (GetParam().lines >= 0) WriteBytes(dir.File("seed"), Lines(SomeWords(static_cast<std::size_t>(GetParam().lines), 3)));
    AlertLog alerts;
    FakePoll poll;
    auto g = FromFile(dir.File("seed"), poll);
    EXPECT_EQ(poll.calls, 1);
    EXPECT_TRUE(alerts.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, InitGlobalPolls,
                         ::testing::Values(PollCase{"Missing", -1}, PollCase{"Empty", 0}, PollCase{"Lines255", 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InitGlobal, RealPollGivesDifferentGeneratorsEachTime) {
    auto a = std::make_unique<CIsaac>();
    auto b = std::make_unique<CIsaac>();
    a->SetSeedFilePath("");
    b->SetSeedFilePath("");
    ASSERT_TRUE(a->InitGlobal());
    ASSERT_TRUE(b->InitGlobal());
    EXPECT_NE(a->GetRandom(), b->GetRandom());
    // The pool is wiped once digested.
    ASSERT_NE(a->m_pool, nullptr);
    EXPECT_TRUE(std::all_of(a->m_pool.get(), a->m_pool.get() + CIsaac::kPoolSize, [](std::uint8_t x) { return x == 0; }));
}

// ---------------------------------------------------------------------------
// ScatterSeed
// ---------------------------------------------------------------------------

std::vector<std::size_t> PositionsFor(unsigned seed) {
    std::srand(seed);
    std::vector<std::size_t> p;
    for (int i = 0; i < 5; ++i) p.push_back(static_cast<std::size_t>(std::rand()) & 255);
    return p;
}

TEST(ScatterSeed, WritesFiveWordsAtRandPositionsLaterWritesWinning) {
    // Find a rand() seed whose five positions hold a coincidence.
    unsigned s = 1;
    std::vector<std::size_t> pos;
    for (;; ++s) {
        pos = PositionsFor(s);
        if (std::set<std::size_t>(pos.begin(), pos.end()).size() < 5) break;
    }
    std::uint8_t digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(0x10 + i);

    const std::vector<std::uint8_t> seed{8, 7, 6, 5, 4, 3, 2, 1};
    auto g = std::make_unique<CIsaac>();
    ASSERT_TRUE(g->InitSession(seed.data(), 8));
    for (int i = 0; i < 100; ++i) g->GetRandom();
    auto before = std::make_unique<CIsaac>();
    ASSERT_TRUE(before->InitSession(seed.data(), 8));
    for (int i = 0; i < 100; ++i) before->GetRandom();

    std::srand(s);
    g->ScatterSeed(digest);

    std::vector<std::uint32_t> expected(std::begin(before->m_results), std::end(before->m_results));
    for (std::size_t k = 0; k < 5; ++k)
        expected[pos[k]] = digest[4 * k] | digest[4 * k + 1] << 8 | digest[4 * k + 2] << 16 |
                           static_cast<std::uint32_t>(digest[4 * k + 3]) << 24;
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(g->m_results), std::end(g->m_results)), expected);
    EXPECT_EQ(std::memcmp(g->m_memory, before->m_memory, sizeof g->m_memory), 0);
    EXPECT_EQ(std::tuple(g->m_count, g->m_a, g->m_b, g->m_c),
              std::tuple(before->m_count, before->m_a, before->m_b, before->m_c));

    // A scattered word below m_count is handed out as it was written.
    const std::size_t below = *std::max_element(pos.begin(), pos.end());
    if (below < g->m_count) {
        std::uint32_t w = 0;
        while (g->m_count > below) w = g->GetRandom();
        EXPECT_EQ(w, expected[below]);
    }
}

// ---------------------------------------------------------------------------
// SaveState
// ---------------------------------------------------------------------------

class SaveStateTest : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(dir.File("start"), Lines(SomeWords(256, 0xC0FFEE))); }
    std::unique_ptr<CIsaac> Started() { return FromFile(dir.File("start"), poll); }

    TempDir dir;
    FakePoll poll;
};

TEST_F(SaveStateTest, NoHandedOutWordReachesTheFile) {
    auto g = Started();
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 300; ++i) seen.insert(g->GetRandom());  // crosses into a second batch
    seen.insert(std::begin(g->m_results), std::end(g->m_results));
    g->SetSeedFilePath(dir.File("saved"));
    ASSERT_TRUE(g->SaveState());
    // Nor any word still to come this run.
    for (int i = 0; i < 1024; ++i) seen.insert(g->GetRandom());

    for (const std::uint32_t w : FileWords(dir.File("saved"))) EXPECT_EQ(seen.count(w), 0u) << w;
}

TEST_F(SaveStateTest, DoesNotChangeTheStream) {
    auto saver = Started();
    auto twin = Started();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(saver->GetRandom(), twin->GetRandom());
    saver->SetSeedFilePath(dir.File("saved"));
    ASSERT_TRUE(saver->SaveState());
    EXPECT_TRUE(SameState(*saver, *twin));
}

// The stir must reach the file whether its words are still in the batch or a
// Refill has long replaced them, and whether or not they were handed out.
class SaveStateStir : public SaveStateTest, public ::testing::WithParamInterface<int> {};

TEST_P(SaveStateStir, ScatteredDigestBearsOnTheNextRunsSeed) {
    auto plain = Started();
    auto stirred = Started();
    for (int i = 0; i < 256; ++i) {  // every position has been handed out
        ASSERT_EQ(plain->GetRandom(), stirred->GetRandom());
    }
    const std::uint8_t digest[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    stirred->ScatterSeed(digest);
    for (int i = 0; i < GetParam(); ++i) plain->GetRandom(), stirred->GetRandom();
    if (GetParam() > 0) {
        // The next draw ran a Refill: the batch no longer shows the stir.
        EXPECT_TRUE(SameState(*plain, *stirred));
    }

    plain->SetSeedFilePath(dir.File("plain"));
    stirred->SetSeedFilePath(dir.File("stirred"));
    ASSERT_TRUE(plain->SaveState());
    ASSERT_TRUE(stirred->SaveState());
    EXPECT_NE(FileWords(dir.File("plain")), FileWords(dir.File("stirred")));

    FakePoll next;
    EXPECT_NE(FromFile(dir.File("plain"), next)->GetRandom(), FromFile(dir.File("stirred"), next)->GetRandom());
    EXPECT_EQ(next.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(DrawsAfterStir, SaveStateStir, ::testing::Values(0, 10, 600));

TEST_F(SaveStateTest, FileKeepsTheFormatAndSeedsTheNextRunAlone) {
    auto g = Started();
    for (int i = 0; i < 77; ++i) g->GetRandom();
    g->SetSeedFilePath(dir.File("saved"));
    ASSERT_TRUE(g->SaveState());

    EXPECT_TRUE(test::StrictSeedWords(ReadBytes(dir.File("saved"))).has_value());

    FakePoll next;
    const auto words = FileWords(dir.File("saved"));
    EXPECT_TRUE(SameState(*FromFile(dir.File("saved"), next), *Reference(words)));
    EXPECT_EQ(next.calls, 0);
}

TEST_F(SaveStateTest, ReplacesTheFileWholeAndPrivately) {
    const std::string file = dir.File("zuviruriv.rnd");
    const std::string old = Lines(SomeWords(256, 5));
    WriteBytes(file, old);
    ::chmod(file.c_str(), 0644);
    ASSERT_EQ(::link(file.c_str(), dir.File("old").c_str()), 0);

    auto g = Started();
    g->SetSeedFilePath(file);
    ASSERT_TRUE(g->SaveState());

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(dir.File("old")), old);  // never truncated in place
    EXPECT_EQ(FileWords(file).size(), 256u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 3u);  // start, old, zuviruriv.rnd: no temporary left
}

TEST_F(SaveStateTest, QuietRefusals) {
    AlertLog alerts;
    auto unseeded = std::make_unique<CIsaac>();
    unseeded->SetSeedFilePath(dir.File("start"));
    const std::string before = ReadBytes(dir.File("start"));
    EXPECT_FALSE(unseeded->SaveState());  // would write a file anyone can predict
    EXPECT_EQ(ReadBytes(dir.File("start")), before);

    auto g = Started();
    g->SetSeedFilePath(dir.File("missing/dir/zuviruriv.rnd"));
    EXPECT_FALSE(g->SaveState());
    g->SetSeedFilePath("");
    EXPECT_FALSE(g->SaveState());
    EXPECT_TRUE(alerts.texts.empty());
}

TEST(SeedFilePath, DefaultsBesideTheExecutable) {
    auto g = std::make_unique<CIsaac>();
    const std::string path = g->SeedFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).filename(), "zuviruriv.rnd");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace kalmo
