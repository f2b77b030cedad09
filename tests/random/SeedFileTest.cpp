// Reading and writing the seed file, without a generator around it.
#include "random/SeedFile.h"

#include "SeedFileText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace kalmo {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A line as read from the file and the word ParseWord must give for it.
struct ParseCase {
    const char* line;
    std::uint32_t word;
};

class ParseWordCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWordCases, ReadsWhatPercentUReads) {
    EXPECT_EQ(SeedFile::ParseWord(GetParam().line), GetParam().word) << '"' << GetParam().line << '"';
}

// Leading spaces, tabs, vertical tabs and form feeds are skipped, and digits stop at the first
// non-digit. No digits gives 0, and a value over 32 bits gives 0. "-1" wraps to the largest word,
// a sign followed by a space gives 0, and leading zeros are read as decimal.
INSTANTIATE_TEST_SUITE_P(Lines, ParseWordCases,
                         ::testing::Values(ParseCase{"123\r\n", 123}, ParseCase{"  42abc\r\n", 42},
                                           ParseCase{"abc\r\n", 0}, ParseCase{"\r\n", 0}, ParseCase{"", 0},
                                           ParseCase{"\t\v\f 17\n", 17}, ParseCase{"12 34\r\n", 12},
                                           ParseCase{"4294967295\r\n", 0xFFFFFFFFu}, ParseCase{"4294967296\r\n", 0},
                                           ParseCase{"-1\r\n", 0xFFFFFFFFu}, ParseCase{"+7\r\n", 7},
                                           ParseCase{"- 7\r\n", 0}, ParseCase{"007\r\n", 7}));

// Concatenates n copies of line.
std::string Lines(std::size_t n, const std::string& line) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += line;
    return s;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::size_t count;
    std::vector<std::uint32_t> firstWords;  // the words expected at 0, 1, ...
};

class ReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCases, CountsAndWords) {
    TempDir dir;
    const std::string file = dir.File("seed");
    WriteBytes(file, GetParam().bytes);
    std::uint32_t words[256];
    std::fill(std::begin(words), std::end(words), 0xA5A5A5A5u);
    // Read returns how many lines it turned into words.
    EXPECT_EQ(SeedFile::Read(file, words), GetParam().count);
    for (std::size_t i = 0; i < GetParam().firstWords.size(); ++i) EXPECT_EQ(words[i], GetParam().firstWords[i]) << i;
    // Words past the count are not touched.
    for (std::size_t i = GetParam().count; i < 256; ++i) ASSERT_EQ(words[i], 0xA5A5A5A5u) << i;
}

// OddLinesCount gives 42, 0, 0 and 3, so lines of letters or empty lines still count, as does a
// last line with no line end. ZeroByteStops passes a length of 10 to keep the embedded zero byte,
// and reading stops there after one word. LongLineSplits reads 258 spaces and "1" as 1, then
// "2345" as the next line.
INSTANTIATE_TEST_SUITE_P(Files, ReadCases,
                         ::testing::Values(ReadCase{"Complete", Lines(256, "0\r\n"), 256, {0, 0}},
                                           ReadCase{"OneShort", Lines(255, "5\r\n"), 255, {5}},
                                           ReadCase{"ExtraLineIgnored", Lines(256, "9\r\n") + "7\r\n", 256, {9}},
                                           ReadCase{"OddLinesCount", "  42abc\r\nletters\r\n\r\n3", 4, {42, 0, 0, 3}},
                                           ReadCase{"BareLineFeeds", "1\n2\n", 2, {1, 2}},
                                           ReadCase{"ZeroByteStops",
                                                    std::string("1\r\n\0"
                                                                "2\r\n3\r\n",
                                                                10),
                                                    1,
                                                    {1}},
                                           ReadCase{"Empty", "", 0, {}},
                                           // 259 characters fill the buffer; the rest of the line is the next line.
                                           ReadCase{
                                               "LongLineSplits", std::string(258, ' ') + "12345\r\n", 2, {1, 2345}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing file, an empty name and a directory all yield zero words, not an error.
TEST(SeedFileRead, MissingOrUnnamedFileGivesNothing) {
    TempDir dir;
    std::uint32_t words[256] = {};
    EXPECT_EQ(SeedFile::Read(dir.File("absent"), words), 0u);
    EXPECT_EQ(SeedFile::Read("", words), 0u);
    EXPECT_EQ(SeedFile::Read(dir.Path().string(), words), 0u);  // a directory
}

TEST(SeedFileWrite, WritesExactFormatAndReadsBack) {
    TempDir dir;
    const std::string file = dir.File("zuviruriv.rnd");
    std::uint32_t words[256];
    for (std::uint32_t i = 0; i < 256; ++i) words[i] = i * 0x9E3779B9u;
    // The first four words cover a small value, a zero and the largest 32-bit value.
    words[0] = 123;
    words[1] = 45;
    words[2] = 0;
    words[3] = 0xFFFFFFFFu;
    ASSERT_TRUE(SeedFile::Write(file, words));

    const std::string bytes = ReadBytes(file);
    // rfind from position 0 returning 0 means the file starts with exactly these four lines.
    EXPECT_EQ(bytes.rfind("123\r\n45\r\n0\r\n4294967295\r\n", 0), 0u);
    // StrictSeedWords accepts only 256 CR LF lines of plain decimals, so any extra byte, sign or
    // leading zero fails here.
    const auto strict = test::StrictSeedWords(bytes);
    ASSERT_TRUE(strict.has_value());
    EXPECT_TRUE(std::equal(std::begin(words), std::end(words), strict->begin()));

    std::uint32_t back[256] = {};
    ASSERT_EQ(SeedFile::Read(file, back), 256u);
    EXPECT_TRUE(std::equal(std::begin(words), std::end(words), std::begin(back)));
}

TEST(SeedFileWrite, ReplacesByRenameWithPrivateMode) {
    TempDir dir;
    const std::string file = dir.File("zuviruriv.rnd");
    const std::string old = Lines(256, "1\r\n");
    WriteBytes(file, old);
    ::chmod(file.c_str(), 0644);
    // A second name for the old file: rewriting in place would change it too.
    ASSERT_EQ(::link(file.c_str(), dir.File("old").c_str()), 0);

    // umask is cleared so the 0600 seen is the mode Write asked for, not a umask result. It is
    // restored right after the call.
    const mode_t mask = ::umask(0);
    std::uint32_t words[256] = {};
    const SeedSave saved = SeedFile::Write(file, words);
    ::umask(mask);
    ASSERT_TRUE(saved);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(file), Lines(256, "0\r\n"));
    // The hard link still holds the old bytes, so Write put a new file under the name rather than
    // truncating the old one.
    EXPECT_EQ(ReadBytes(dir.File("old")), old);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old", "zuviruriv.rnd"}));  // no temporary left
}

struct WriteFailure {
    const char* name;
    std::string target;  // under the test's directory; empty: no path at all
    SeedSave::Outcome outcome;
    int error;
};

class SeedFileWriteFailures : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(SeedFileWriteFailures, SayWhyAndLeaveNothingBehind) {
    TempDir dir;
    // "plain" is a regular file used as a path component, which yields ENOTDIR.
    test::WriteBytes(dir.File("plain"), "a file, not a directory");
    // The target is a non-empty directory: rename fails after the temporary
    // was written, and the temporary must go.
    std::filesystem::create_directories(dir.File("taken/inner"));
    std::uint32_t words[256] = {};
    const WriteFailure& row = GetParam();
    // An empty target is passed as an empty path, not as the test directory itself.
    const SeedSave saved = SeedFile::Write(row.target.empty() ? "" : dir.File(row.target), words);
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.outcome, row.outcome);
    EXPECT_EQ(saved.error, row.error);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    // The two entries are "plain" and "taken"; any other entry would be a leftover from the failed
    // Write.
    EXPECT_EQ(entries, 2u);
}

// Only an empty path is Skipped, with error 0. The other rows are Failed and carry the errno the
// test expects.
INSTANTIATE_TEST_SUITE_P(
    Paths, SeedFileWriteFailures,
    ::testing::Values(WriteFailure{"NoPath", "", SeedSave::Outcome::Skipped, 0},
                      WriteFailure{"MissingDirectory", "no/such/dir/zuviruriv.rnd", SeedSave::Outcome::Failed, ENOENT},
                      WriteFailure{"FileForADirectory", "plain/zuviruriv.rnd", SeedSave::Outcome::Failed, ENOTDIR},
                      WriteFailure{"DirectoryInTheWay", "taken", SeedSave::Outcome::Failed, EISDIR}),
    [](const auto& info) { return std::string(info.param.name); });

// Writers that race one another each put down a whole file, and a reader
// in between only ever meets one of the files written.
TEST(SeedFileWrite, ConcurrentWritersNeverLeaveAMixedFile) {
    TempDir dir;
    const std::string file = dir.File("zuviruriv.rnd");
    constexpr int kWriters = 4;
    std::vector<std::array<std::uint32_t, 256>> sets(kWriters);
    for (int w = 0; w < kWriters; ++w)
        for (std::uint32_t i = 0; i < 256; ++i) sets[w][i] = (static_cast<std::uint32_t>(w) + 1) * 100003u * (i + 1);
    std::uint32_t first[256];
    std::copy(sets[0].begin(), sets[0].end(), first);
    // The first write comes before the reader starts, because a missing file would parse as
    // nothing and count as mixed.
    ASSERT_TRUE(SeedFile::Write(file, first));

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, mixed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::uint32_t words[256];
            std::copy(sets[w].begin(), sets[w].end(), words);
            // Each of the four writers replaces the file 200 times, and every false result counts
            // as a failure.
            for (int i = 0; i < 200; ++i) failures += !SeedFile::Write(file, words);
        });
    }
    std::thread reader([&] {
        while (!stop) {
            const auto words = test::StrictSeedWords(ReadBytes(file));
            bool known = false;
            // A read counts as known only if it parses strictly and equals one whole set, so a
            // torn or partial file counts as mixed.
            for (const auto& set : sets) known = known || (words && std::equal(set.begin(), set.end(), words->begin()));
            mixed += !known;
        }
    });
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mixed, 0);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    // Only the seed file is left, with no temporary files from the 800 writes.
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace kalmo
