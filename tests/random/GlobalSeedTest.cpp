// The global generator: seeding from fresh kernel entropy, the seed file and
// the poll, scattering, and saving the state for the next run.
#include "random/CIsaac.h"

#include "SeedFileText.h"
#include "TempDir.h"
#include "platform/Alert.h"
#include "platform/Home.h"
#include "random/Digest.h"
#include "random/SeedFile.h"
#include "random/linux/KernelEntropy.h"
#include "support/IsaacPeer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kalmo {
namespace {

using Peer = CIsaacTestPeer;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Words = std::vector<std::uint32_t>;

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

// Kernel sources that stand in for getrandom: the same bytes every time, or
// none at all (no kernel support, a sandbox).
CIsaac::FreshEntropy FixedEntropy(std::uint8_t salt) {
    return [salt](std::uint8_t* out, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(salt == 0 ? 0 : i * salt + 1);
        return true;
    };
}
bool NoEntropy(std::uint8_t*, std::size_t) { return false; }

// The words a fixed source gives, as InitGlobal mixes them in.
Words FixedWords(std::uint8_t salt) {
    std::uint8_t bytes[CIsaac::kFreshBytes];
    EXPECT_TRUE(FixedEntropy(salt)(bytes, sizeof bytes));
    Words w(256);
    for (std::size_t k = 0; k < 256; ++k)
        w[k] = bytes[4 * k] | bytes[4 * k + 1] << 8 | bytes[4 * k + 2] << 16 |
               static_cast<std::uint32_t>(bytes[4 * k + 3]) << 24;
    return w;
}

Words Xor(Words a, const Words& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
}

std::string Lines(const Words& words) {
    std::string s;
    for (const auto w : words) s += std::to_string(w) + "\r\n";
    return s;
}

Words SomeWords(std::size_t n, std::uint32_t salt) {
    Words w(n);
    for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<std::uint32_t>(i) * 2654435761u ^ salt;
    return w;
}

// A generator seeded straight from the given words, as the reference does.
std::unique_ptr<CIsaac> Reference(const Words& seed) {
    auto g = std::make_unique<CIsaac>();
    std::copy(seed.begin(), seed.end(), Peer::Results(*g));
    Peer::Randinit(*g);
    return g;
}

// The global generator as a run starts it from path; without a kernel
// source given, the real one.
std::unique_ptr<CIsaac> FromFile(const std::string& path, FakePoll& poll, CIsaac::FreshEntropy fresh = nullptr) {
    auto g = std::make_unique<CIsaac>();
    g->SetSeedFilePath(path);
    g->SetSlowPoll(poll.Make());
    g->SetFreshEntropy(std::move(fresh));
    EXPECT_TRUE(g->InitGlobal());
    return g;
}

// What a message draws first: otp mask, pad seed and session key.
Words SessionBlock(CIsaac& g) {
    Words w(12);
    EXPECT_TRUE(g.Draw(w.data(), w.size()));
    return w;
}

Words FileWords(const std::string& path) {
    std::uint32_t w[256] = {};
    EXPECT_EQ(SeedFile::Read(path, w), 256u);
    return {std::begin(w), std::end(w)};
}

// ---------------------------------------------------------------------------
// InitGlobal
// ---------------------------------------------------------------------------

TEST(KernelEntropy, FillsWholeBuffersThatDiffer) {
    std::array<std::uint8_t, CIsaac::kFreshBytes> a{}, b{};
    ASSERT_TRUE(linux_kernel_entropy(a.data(), a.size()));
    ASSERT_TRUE(linux_kernel_entropy(b.data(), b.size()));
    EXPECT_NE(a, b);
    // No run of 16 zero bytes at the end: the whole buffer was filled.
    EXPECT_TRUE(std::any_of(a.end() - 16, a.end(), [](std::uint8_t x) { return x != 0; }));
}

// With the kernel source held fixed the file's part stays what it was: the
// seed is the file's words XOR the source's, and one file gives one stream.
TEST(InitGlobal, FixedKernelSourceAndCompleteFileDecideTheStream) {
    TempDir dir;
    const auto seed = SomeWords(256, 0x1234);
    WriteBytes(dir.File("a"), Lines(seed));
    // A 257th line changes nothing.
    auto longer = seed;
    longer.push_back(99);
    WriteBytes(dir.File("b"), Lines(longer));

    FakePoll poll;
    auto first = FromFile(dir.File("a"), poll, FixedEntropy(5));
    auto second = FromFile(dir.File("a"), poll, FixedEntropy(5));
    auto third = FromFile(dir.File("b"), poll, FixedEntropy(5));
    auto zeroSource = FromFile(dir.File("a"), poll, FixedEntropy(0));
    EXPECT_EQ(poll.calls, 0);
    EXPECT_TRUE(Peer::SameState(*first, *Reference(Xor(seed, FixedWords(5)))));
    EXPECT_TRUE(Peer::SameState(*third, *first));
    EXPECT_TRUE(Peer::SameState(*zeroSource, *Reference(seed)));
    for (int i = 0; i < 700; ++i) {
        const auto w = first->GetRandom();
        ASSERT_EQ(w, second->GetRandom()) << i;
        ASSERT_EQ(w, third->GetRandom()) << i;
    }
}

// Runs started together from one seed file, a file restored to an earlier
// state, and a file of zeros: every run draws a session block of its own.
struct SharedFileCase {
    const char* name;
    Words words;
};

class InitGlobalFresh : public ::testing::TestWithParam<SharedFileCase> {};

TEST_P(InitGlobalFresh, RunsFromOneFileDrawBlocksOfTheirOwn) {
    TempDir dir;
    const std::string file = dir.File("zuviruriv.rnd");
    WriteBytes(file, Lines(GetParam().words));
    constexpr int kRuns = 8;
    std::vector<std::unique_ptr<CIsaac>> runs(kRuns);
    std::vector<FakePoll> polls(kRuns);
    std::vector<Words> blocks(kRuns);
    std::vector<std::thread> threads;
    for (int r = 0; r < kRuns; ++r) {
        threads.emplace_back([&, r] {
            runs[r] = FromFile(file, polls[r]);
            blocks[r] = SessionBlock(*runs[r]);
        });
    }
    for (auto& t : threads) t.join();

    std::set<std::uint32_t> words;
    for (int r = 0; r < kRuns; ++r) {
        EXPECT_EQ(polls[r].calls, 0) << r;  // a complete file needs no poll
        words.insert(blocks[r].begin(), blocks[r].end());
    }
    // 96 words drawn, no word twice: no block shares even a word with another.
    EXPECT_EQ(words.size(), 12u * kRuns);
    // Nor is any the stream a seed of zeros gives.
    auto zeros = Reference(Words(256, 0));
    const Words zeroBlock = SessionBlock(*zeros);
    for (const auto& block : blocks) EXPECT_NE(block, zeroBlock);
}

INSTANTIATE_TEST_SUITE_P(Files, InitGlobalFresh,
                         ::testing::Values(SharedFileCase{"SomeWords", SomeWords(256, 77)},
                                           SharedFileCase{"Zeros", Words(256, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InitGlobal, ZeroFileGivesNeitherTheZeroSequenceNorARepeat) {
    TempDir dir;
    WriteBytes(dir.File("zeros"), Lines(Words(256, 0)));
    FakePoll poll;
    auto a = FromFile(dir.File("zeros"), poll);
    auto b = FromFile(dir.File("zeros"), poll);
    auto zeros = Reference(Words(256, 0));
    // Three batches of each, word by word: the two runs agree neither with
    // the zero seed's stream nor with each other anywhere.
    int same = 0;
    for (int i = 0; i < 768; ++i) {
        const std::uint32_t x = a->GetRandom(), y = b->GetRandom(), z = zeros->GetRandom();
        same += (x == y) + (x == z) + (y == z);
    }
    EXPECT_EQ(same, 0);
}

TEST(InitGlobal, RestoredFileGivesANewBlock) {
    TempDir dir;
    const std::string file = dir.File("zuviruriv.rnd");
    WriteBytes(file, Lines(SomeWords(256, 9)));
    FakePoll poll;
    ASSERT_TRUE(FromFile(file, poll)->SaveState());
    const std::string saved = ReadBytes(file);  // the backup

    auto next = FromFile(file, poll);
    const Words sent = SessionBlock(*next);
    ASSERT_TRUE(next->SaveState());
    WriteBytes(file, saved);  // rolled back
    auto again = FromFile(file, poll);
    EXPECT_NE(SessionBlock(*again), sent);
    EXPECT_EQ(poll.calls, 0);
}

// With no fresh entropy to be had the poll runs even beside a complete file,
// its digest mixed into words 0 to 4, so the file never seeds alone.
TEST(InitGlobal, NoKernelEntropyBringsInThePollEvenForACompleteFile) {
    TempDir dir;
    const auto seed = SomeWords(256, 0xFEED);
    WriteBytes(dir.File("seed"), Lines(seed));
    AlertLog alerts;
    FakePoll poll;
    auto g = FromFile(dir.File("seed"), poll, NoEntropy);
    EXPECT_EQ(poll.calls, 1);

    std::vector<std::uint8_t> pool(CIsaac::kPoolSize, 0);
    for (std::size_t i = 0; i < 1000; ++i) pool[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::uint8_t d[20];
    ASSERT_TRUE(Ripemd160(pool.data(), pool.size(), d));
    Words expected = seed;
    for (std::size_t k = 0; k < 5; ++k)
        expected[k] ^=
            d[4 * k] | d[4 * k + 1] << 8 | d[4 * k + 2] << 16 | static_cast<std::uint32_t>(d[4 * k + 3]) << 24;
    EXPECT_TRUE(Peer::SameState(*g, *Reference(expected)));
    EXPECT_TRUE(alerts.texts.empty());

    // With the real poll two such runs differ.
    auto a = std::make_unique<CIsaac>();
    auto b = std::make_unique<CIsaac>();
    for (CIsaac* run : {a.get(), b.get()}) {
        run->SetSeedFilePath(dir.File("seed"));
        run->SetFreshEntropy(NoEntropy);
        ASSERT_TRUE(run->InitGlobal());
    }
    EXPECT_NE(SessionBlock(*a), SessionBlock(*b));
}

// Seeding fails closed: the seed file never seeds alone, and a poll that got
// no further than its clocks does not stand in for the kernel. A generator
// left unseeded draws nothing and writes no seed file.
struct SourcesRow {
    const char* name;
    bool fresh;          // the kernel gives fresh entropy
    std::size_t polled;  // bytes the poll gathers
    bool completeFile;
    bool seeded;
};

class InitGlobalSources : public ::testing::TestWithParam<SourcesRow> {};

TEST_P(InitGlobalSources, SeedsWithFreshEntropyOrARealPollOnly) {
    const SourcesRow& row = GetParam();
    TempDir dir;
    if (row.completeFile) WriteBytes(dir.File("seed"), Lines(SomeWords(256, 0xABCD)));
    const std::string file = ReadBytes(dir.File("seed"));
    auto g = std::make_unique<CIsaac>();
    g->SetSeedFilePath(dir.File("seed"));
    const std::size_t polled = row.polled;
    g->SetSlowPoll([polled](std::uint8_t* pool, std::size_t) {
        for (std::size_t i = 0; i < polled; ++i) pool[i] = static_cast<std::uint8_t>(i * 13 + 1);
        return polled;
    });
    if (row.fresh) {
        g->SetFreshEntropy(FixedEntropy(9));
    } else {
        g->SetFreshEntropy(NoEntropy);
    }
    EXPECT_EQ(g->InitGlobal(), row.seeded);
    EXPECT_EQ(g->State(), row.seeded ? GeneratorState::Seeded : GeneratorState::NoEntropy);
    Words w(12, 0xdeadbeef);
    EXPECT_EQ(g->Draw(w.data(), w.size()), row.seeded);
    if (!row.seeded) {
        EXPECT_EQ(w, Words(12, 0));
        EXPECT_EQ(g->SaveState().outcome, SeedSave::Outcome::Skipped);
        EXPECT_EQ(ReadBytes(dir.File("seed")), file);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, InitGlobalSources,
                         ::testing::Values(SourcesRow{"KernelAndFile", true, 0, true, true},
                                           SourcesRow{"KernelWithoutFile", true, 0, false, true},
                                           SourcesRow{"PollBesideTheFile", false, 1000, true, true},
                                           SourcesRow{"PollAtItsFloor", false, CIsaac::kMinPollBytes, false, true},
                                           SourcesRow{"PollBelowItsFloorBesideTheFile", false,
                                                      CIsaac::kMinPollBytes - 1, true, false},
                                           SourcesRow{"ClocksOnly", false, 64, false, false},
                                           SourcesRow{"NothingAtAll", false, 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InitGlobal, IncompleteFileKeepsWordsFiveAndUpAndPollsForTheRest) {
    TempDir dir;
    const auto ten = SomeWords(10, 0xBEEF);
    WriteBytes(dir.File("seed"), Lines(ten));
    FakePoll poll;
    auto g = FromFile(dir.File("seed"), poll, FixedEntropy(0));
    EXPECT_EQ(poll.calls, 1);
    EXPECT_EQ(poll.lastSize, CIsaac::kPoolSize);

    // The digest covers the whole pool: the fake's 1000 bytes and the zeros after.
    std::vector<std::uint8_t> pool(CIsaac::kPoolSize, 0);
    for (std::size_t i = 0; i < 1000; ++i) pool[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::uint8_t d[20];
    ASSERT_TRUE(Ripemd160(pool.data(), pool.size(), d));
    Words seed(256, 0);
    for (std::size_t k = 0; k < 5; ++k)
        seed[k] = d[4 * k] | d[4 * k + 1] << 8 | d[4 * k + 2] << 16 | static_cast<std::uint32_t>(d[4 * k + 3]) << 24;
    for (std::size_t k = 5; k < 10; ++k) seed[k] = ten[k];
    EXPECT_TRUE(Peer::SameState(*g, *Reference(seed)));
}

struct PollCase {
    const char* name;
    int lines;  // -1: no file at all
};

class InitGlobalPolls : public ::testing::TestWithParam<PollCase> {};

TEST_P(InitGlobalPolls, WhenTheFileIsNotComplete) {
    TempDir dir;
    if (GetParam().lines >= 0)
        WriteBytes(dir.File("seed"), Lines(SomeWords(static_cast<std::size_t>(GetParam().lines), 3)));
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
    // Only the poll differs between the two.
    for (CIsaac* g : {a.get(), b.get()}) {
        g->SetSeedFilePath("");
        g->SetFreshEntropy(FixedEntropy(3));
        ASSERT_TRUE(g->InitGlobal());
    }
    EXPECT_NE(a->GetRandom(), b->GetRandom());
    // The pool is wiped once digested.
    ASSERT_NE(Peer::Pool(*a), nullptr);
    EXPECT_TRUE(std::all_of(Peer::Pool(*a), Peer::Pool(*a) + CIsaac::kPoolSize, [](std::uint8_t x) { return x == 0; }));
}

// ---------------------------------------------------------------------------
// ScatterSeed
// ---------------------------------------------------------------------------

std::unique_ptr<CIsaac> Session(std::uint8_t salt, int draws) {
    const std::uint8_t seed[8] = {8, 7, 6, 5, 4, 3, 2, salt};
    auto g = std::make_unique<CIsaac>();
    EXPECT_TRUE(g->InitSession(seed, 8));
    for (int i = 0; i < draws; ++i) g->GetRandom();
    return g;
}

// The positions are the low byte and up of the generator's next two words.
std::vector<std::size_t> NextPositions(CIsaac& g) {
    const std::uint32_t w0 = g.GetRandom(), w1 = g.GetRandom();
    return {w0 & 255, w0 >> 8 & 255, w0 >> 16 & 255, w0 >> 24, w1 & 255};
}

TEST(ScatterSeed, WritesFiveWordsAtPositionsFromItsOwnStreamLaterWritesWinning) {
    // A seed whose next positions hold a coincidence.
    std::uint8_t salt = 0;
    std::vector<std::size_t> pos;
    for (;; ++salt) {
        pos = NextPositions(*Session(salt, 100));
        if (std::set<std::size_t>(pos.begin(), pos.end()).size() < 5) break;
    }
    std::uint8_t digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(0x10 + i);

    auto g = Session(salt, 100);
    auto twin = Session(salt, 100);
    NextPositions(*twin);
    // The C library's generator neither steers the positions nor moves.
    std::srand(1);
    const int before = std::rand();
    std::srand(1);
    g->ScatterSeed(digest);
    EXPECT_EQ(std::rand(), before);

    Words expected = Peer::ResultWords(*twin);
    for (std::size_t k = 0; k < 5; ++k)
        expected[pos[k]] = digest[4 * k] | digest[4 * k + 1] << 8 | digest[4 * k + 2] << 16 |
                           static_cast<std::uint32_t>(digest[4 * k + 3]) << 24;
    EXPECT_EQ(Peer::ResultWords(*g), expected);
    EXPECT_EQ(Peer::MemoryWords(*g), Peer::MemoryWords(*twin));
    EXPECT_EQ(Peer::Counters(*g), Peer::Counters(*twin));

    // A scattered word below the count is handed out as it was written.
    const std::size_t below = *std::min_element(pos.begin(), pos.end());
    ASSERT_LT(below, Peer::Count(*g));
    std::uint32_t w = 0;
    while (Peer::Count(*g) > below) w = g->GetRandom();
    EXPECT_EQ(w, expected[below]);
}

// ---------------------------------------------------------------------------
// SaveState
// ---------------------------------------------------------------------------

class SaveStateTest : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(dir.File("start"), Lines(SomeWords(256, 0xC0FFEE))); }
    // A fixed kernel source, so that two generators started alike are alike.
    std::unique_ptr<CIsaac> Started() { return FromFile(dir.File("start"), poll, FixedEntropy(7)); }

    TempDir dir;
    FakePoll poll;
};

TEST_F(SaveStateTest, NoHandedOutWordReachesTheFile) {
    auto g = Started();
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 300; ++i) seen.insert(g->GetRandom());  // crosses into a second batch
    for (const std::uint32_t w : Peer::ResultWords(*g)) seen.insert(w);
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
    EXPECT_TRUE(Peer::SameState(*saver, *twin));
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
    std::uint32_t positions[2];
    ASSERT_TRUE(plain->Draw(positions, 2));  // what the stir drew for its positions
    for (int i = 0; i < GetParam(); ++i) plain->GetRandom(), stirred->GetRandom();
    // The stir's own draw began a batch; once the draws after it have begun
    // the next, the batch no longer shows the stir.
    EXPECT_EQ(Peer::SameState(*plain, *stirred), GetParam() > 254);

    plain->SetSeedFilePath(dir.File("plain"));
    stirred->SetSeedFilePath(dir.File("stirred"));
    ASSERT_TRUE(plain->SaveState());
    ASSERT_TRUE(stirred->SaveState());
    EXPECT_NE(FileWords(dir.File("plain")), FileWords(dir.File("stirred")));

    FakePoll next;
    EXPECT_NE(FromFile(dir.File("plain"), next, FixedEntropy(7))->GetRandom(),
              FromFile(dir.File("stirred"), next, FixedEntropy(7))->GetRandom());
    EXPECT_EQ(next.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(DrawsAfterStir, SaveStateStir, ::testing::Values(0, 10, 600));

TEST_F(SaveStateTest, FileKeepsTheFormatAndSeedsTheNextRun) {
    auto g = Started();
    for (int i = 0; i < 77; ++i) g->GetRandom();
    g->SetSeedFilePath(dir.File("saved"));
    ASSERT_TRUE(g->SaveState());

    EXPECT_TRUE(test::StrictSeedWords(ReadBytes(dir.File("saved"))).has_value());

    FakePoll next;
    const auto words = FileWords(dir.File("saved"));
    EXPECT_TRUE(
        Peer::SameState(*FromFile(dir.File("saved"), next, FixedEntropy(9)), *Reference(Xor(words, FixedWords(9)))));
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

TEST_F(SaveStateTest, SkipsQuietlyWithNothingToSaveOrNowhereToSaveIt) {
    AlertLog alerts;
    auto unseeded = std::make_unique<CIsaac>();
    unseeded->SetSeedFilePath(dir.File("start"));
    const std::string before = ReadBytes(dir.File("start"));
    // A file anyone could predict is not written.
    EXPECT_EQ(unseeded->SaveState().outcome, SeedSave::Outcome::Skipped);
    EXPECT_EQ(ReadBytes(dir.File("start")), before);

    auto g = Started();
    g->SetSeedFilePath("");
    EXPECT_EQ(g->SaveState().outcome, SeedSave::Outcome::Skipped);
    EXPECT_TRUE(alerts.texts.empty());
}

// A file that cannot be rewritten: the save says why, the generator raises
// no alert (the front end tells the user), and the next runs still differ.
TEST_F(SaveStateTest, UnwritableFileSaysWhy) {
    const std::string file = dir.File("zuviruriv.rnd");
    WriteBytes(file, Lines(SomeWords(256, 21)));
    AlertLog alerts;
    auto g = FromFile(file, poll);
    // Read at the start; then something that rename cannot replace is in the way.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file + "/inner");
    const SeedSave saved = g->SaveState();
    EXPECT_TRUE(saved.Failed());
    EXPECT_EQ(saved.error, EISDIR);
    EXPECT_TRUE(alerts.texts.empty());
}

// Saves from several threads while another draws: the file stays whole and
// no temporary is left.
TEST_F(SaveStateTest, ConcurrentSavesLeaveAWholeFile) {
    auto g = Started();
    const std::string file = dir.File("zuviruriv.rnd");
    g->SetSeedFilePath(file);
    std::vector<std::thread> savers;
    std::atomic<int> failed{0};
    for (int t = 0; t < 3; ++t) {
        savers.emplace_back([&] {
            for (int i = 0; i < 30; ++i) failed += !g->SaveState();
        });
    }
    std::uint32_t sink = 0;
    for (int i = 0; i < 20000; ++i) sink ^= g->GetRandom();
    for (auto& t : savers) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(test::StrictSeedWords(ReadBytes(file)).has_value());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 2u);  // start, zuviruriv.rnd
    (void)sink;
}

// The directory itself is the home rule's business (tests/platform).
TEST(SeedFilePath, DefaultsToTheHomeRulesSeedFile) {
    auto g = std::make_unique<CIsaac>();
    EXPECT_EQ(g->SeedFilePath(), FindHome().SeedFilePath());
    EXPECT_EQ(std::filesystem::path(g->SeedFilePath()).filename(), "zuviruriv.rnd");
}

// The first save makes the seed file's missing directories, private ones.
TEST(SeedFilePath, TheFirstSaveMakesTheDirectory) {
    TempDir dir;
    FakePoll poll;
    const std::string file = dir.File("state/kalmoclipboard/zuviruriv.rnd");
    auto g = FromFile(file, poll);
    ASSERT_TRUE(g->SaveState());
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    for (const char* made : {"state", "state/kalmoclipboard"}) {
        EXPECT_EQ(std::filesystem::status(dir.File(made)).permissions(), std::filesystem::perms::owner_all) << made;
    }
}

}  // namespace
}  // namespace kalmo
