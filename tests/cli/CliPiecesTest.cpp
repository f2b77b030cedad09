// The command line's output file and progress line on their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/OutputFile.h"
#include "cli/PassphraseSource.h"
#include "cli/ProgressLine.h"

namespace fs = std::filesystem;

namespace kalmo::cli {
namespace {

// ---- output file -----------------------------------------------------------------

std::string ReadFile(const fs::path& p) {
    // Binary mode and reading to the stream's end give the file's exact bytes for comparison.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh directory of its own, so the listing from Names shows only what the test
// and the OutputFile under test created.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random number in the name keeps runs that share the temporary folder apart.
        dir = fs::temp_directory_path() / ("kalmo-out-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Sorting makes the listing independent of directory_iterator's order, so one vector
    // comparison shows whether the target is the only name left, with nothing beside it.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(OutputFileTest, CommitReplacesTheFileAndKeepsItsPermissions) {
    const fs::path file = dir / "letter.txt";
    // The unnamed ofstream closes at the end of this statement, so the content is on disk before
    // chmod sets 0640.
    std::ofstream(file) << "old content";
    ::chmod(file.c_str(), 0640);
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(file.string()));
        ASSERT_TRUE(out.Write("new "));
        // Until the commit the file keeps what it held.
        EXPECT_EQ(ReadFile(file), "old content");
        ASSERT_TRUE(out.Write("content"));
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadFile(file), "new content");
    // Masking with perms::all keeps the nine rwx bits; 0640 is owner read and write plus group
    // read, so equality means Commit kept the old file's mode.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(), std::vector<std::string>{"letter.txt"});
}

TEST_F(OutputFileTest, WithoutCommitNothingChangesAndNothingIsLeft) {
    const fs::path existing = dir / "existing.txt";
    std::ofstream(existing) << "keep me";
    // Four runs: each OutputFile is dropped by its destructor alone, then after Discard, once over
    // a file that exists and once over a name that does not.
    for (bool discardExplicitly : {false, true}) {
        for (const fs::path& target : {existing, dir / "new.txt"}) {
            OutputFile out;
            ASSERT_TRUE(out.Open(target.string()));
            ASSERT_TRUE(out.Write("partial plaintext"));
            if (discardExplicitly) out.Discard();
        }
    }
    EXPECT_EQ(ReadFile(existing), "keep me");
    // new.txt is absent, so an uncommitted write did not create the target that was missing.
    EXPECT_EQ(Names(), std::vector<std::string>{"existing.txt"});
}

TEST_F(OutputFileTest, LinksAreFollowedAndDevicesWrittenDirectly) {
    const fs::path target = dir / "target.txt";
    const fs::path link = dir / "link.txt";
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(link.string()));
        ASSERT_TRUE(out.Write("new"));
        ASSERT_TRUE(out.Commit());
    }
    // The link is still a link and target.txt holds the new bytes, with no third name in the
    // directory: the write went through the link.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.txt", "target.txt"}));

    // /dev/null cannot be replaced by a rename; it is written as it is.
    OutputFile null;
    ASSERT_TRUE(null.Open("/dev/null"));
    ASSERT_TRUE(null.Write("into nothing"));
    ASSERT_TRUE(null.Commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    OutputFile nowhere;
    // Open fails when the parent folder is missing or the path is a directory.
    EXPECT_FALSE(nowhere.Open((dir / "missing-dir" / "x").string()));
    OutputFile directory;
    EXPECT_FALSE(directory.Open(dir.string()));
}

// ---- progress line ---------------------------------------------------------------

constexpr std::uint64_t kMiB = 1u << 20;

// text is declared before line, and members are built in declaration order, so the string exists
// before the line's callback can append to it. The 1000 acts as the start time in milliseconds:
// below, 103 MiB read by time 2250 is shown as 82.4 MiB/s, that is 103 MiB over 1.25 s.
struct ProgressRun {
    std::string text;
    ProgressLine line;
    ProgressRun(bool shown, std::uint64_t total)
        : line(shown, total, 1000, [this](std::string_view s) { text.append(s); }) {}
};

// Everything the input gives until its end.
std::string ReadToEnd(InputFile& in) {
    // A seven-byte buffer spreads the text over several reads; the loop ends when Read fails or
    // gives zero bytes.
    std::string all;
    char buf[7];
    std::size_t got = 0;
    while (in.Read(buf, sizeof buf, got) && got > 0) all.append(buf, got);
    return all;
}

// A text read twice gives the same bytes both times, from a file (also one
// opened part-way, as a shell's redirection may hand it over) and from a
// pipe kept in a temporary file that leaves no name behind.
TEST(InputFileTest, ASecondReadGivesTheSameText) {
    const fs::path dir = fs::temp_directory_path() / ("kalmo-input-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string text = "line one\nline two, a little longer\n";
    const fs::path file = dir / "text";
    std::ofstream(file, std::ios::binary) << text;

    InputFile fromFile;
    ASSERT_TRUE(fromFile.Open(file.string()));
    ASSERT_TRUE(fromFile.KeepForSecondRead());
    EXPECT_EQ(ReadToEnd(fromFile), text);
    ASSERT_TRUE(fromFile.Rewind());
    EXPECT_EQ(ReadToEnd(fromFile), text);

    // With keep true the pipe's bytes come back after Rewind; with keep false Rewind fails, since
    // a pipe's bytes cannot be read again unless they were kept.
    for (const bool keep : {true, false}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(ends[1]);
        ::setenv("TMPDIR", dir.c_str(), 1);
        InputFile fromPipe;
        // On Linux, opening /proc/self/fd/N gives a new descriptor for the same pipe, so the
        // test's own read end can be closed next. TMPDIR points at the test folder, so the count
        // at the end would see any named copy.
        ASSERT_TRUE(fromPipe.Open("/proc/self/fd/" + std::to_string(ends[0])));
        ::close(ends[0]);
        if (keep) {
            ASSERT_TRUE(fromPipe.KeepForSecondRead());
        }
        EXPECT_EQ(ReadToEnd(fromPipe), text);
        EXPECT_EQ(fromPipe.Rewind(), keep);
        if (keep) {
            EXPECT_EQ(ReadToEnd(fromPipe), text);
        }
        ::unsetenv("TMPDIR");
    }
    // Only the test's own file is in the folder: the copy had no name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

// Rows walk the 64 MiB threshold: a known total of 64 MiB or more is drawn from the first byte, an
// unknown total (0, a pipe) only once 64 MiB have been read, and nothing is drawn when the line is
// not shown.
TEST(ProgressLine, ShownOnlyForLargeInputsOnATerminal) {
    struct Row {
        const char* name;
        bool shown;
        std::uint64_t total;  // 0: a pipe
        std::uint64_t read;
        bool drawn;
    };
    const Row rows[] = {
        {"NotATerminal", false, 512 * kMiB, 512 * kMiB, false},
        {"SmallFile", true, 64 * kMiB - 1, 64 * kMiB - 1, false},
        {"LargeFileFromTheStart", true, 64 * kMiB, 1, true},
        {"PipeBelowThreshold", true, 0, 64 * kMiB - 1, false},
        {"PipeAtThreshold", true, 0, 64 * kMiB, true},
    };
    for (const Row& row : rows) {
        ProgressRun run(row.shown, row.total);
        run.line.Advance(row.read, 2000);
        EXPECT_EQ(!run.text.empty(), row.drawn) << row.name << ": " << run.text;
        if (row.drawn) {
            EXPECT_EQ(run.text.rfind("\rkalmo: ", 0), 0u) << row.name;
        }
    }
}

TEST(ProgressLine, RedrawnAtMostFourTimesASecondAndWipedAtTheEnd) {
    ProgressRun run(true, 0);
    run.line.Advance(100 * kMiB, 2000);  // drawn: past the threshold
    const std::size_t first = run.text.size();
    // Advance adds to the count read: 101, then 102 and 103 MiB. After the drawing at 2000 the
    // line waits 250 ms, so 2250 is the first time it is drawn again.
    run.line.Advance(kMiB, 2100);  // too soon
    run.line.Advance(kMiB, 2249);
    EXPECT_EQ(run.text.size(), first);
    run.line.Advance(kMiB, 2250);
    EXPECT_GT(run.text.size(), first);
    const std::string last = "kalmo: 103 MiB  82.4 MiB/s";
    // One blank covers the last character of the longer first line.
    EXPECT_EQ(run.text.substr(first), "\r" + last + " ");

    run.text.clear();
    run.line.Clear();
    EXPECT_EQ(run.text, "\r" + std::string(last.size(), ' ') + "\r");
    run.text.clear();
    run.line.Clear();  // nothing on the screen any more
    EXPECT_TRUE(run.text.empty());
}

TEST(ProgressLine, AShorterLineCoversTheLongerOne) {
    ProgressRun run(true, 0);
    // 1000 MiB in 0.1 s is 10000.0 MiB/s; at 60000 the same 1000 MiB over 59 s is 16.9 MiB/s,
    // three characters shorter, so blanks pad the second line to the first one's length.
    run.line.Advance(1000 * kMiB, 1100);  // 0.1 s: a high rate, a long line
    const std::string longLine = run.text;
    run.text.clear();
    run.line.Advance(0, 60000);
    ASSERT_FALSE(run.text.empty());
    EXPECT_EQ(run.text.size(), longLine.size());
    EXPECT_EQ(run.text.back(), ' ');
}

TEST(ProgressLine, Wording) {
    // Format takes bytes read, the total and milliseconds elapsed: 64 MiB in 2000 ms is 32.0
    // MiB/s; a total of 0 leaves out the percentage and the "of" part.
    EXPECT_EQ(ProgressLine::Format(64 * kMiB, 128 * kMiB, 2000), "kalmo:  50%  64 of 128 MiB  32.0 MiB/s");
    EXPECT_EQ(ProgressLine::Format(128 * kMiB, 128 * kMiB, 1000), "kalmo: 100%  128 of 128 MiB  128.0 MiB/s");
    EXPECT_EQ(ProgressLine::Format(100 * kMiB, 0, 1000), "kalmo: 100 MiB  100.0 MiB/s");
    // No speed before a tenth of a second has passed.
    EXPECT_EQ(ProgressLine::Format(100 * kMiB, 0, 50), "kalmo: 100 MiB  0.0 MiB/s");
}

// The answer to keygen's question on the terminal: only a plain yes takes
// a short passphrase.
TEST(ConfirmAnswer, OnlyAPlainYesSaysYes) {
    const struct {
        std::string answer;
        bool yes;
    } rows[] = {
        {"y", true},
        {"Y", true},
        {"yes", true},
        {"YeS", true},
        {" \tyes\t ", true},
        {"", false},
        {" ", false},
        {"n", false},
        {"no", false},
        {"ye", false},
        {"yess", false},
        {"yes please", false},
        {"y y", false},
        {std::string("y\0", 2), false},
        {"\x1b[Ay", false},
        {"\xEF\xBD\x99", false},  // a full-width y
        {"y\r", false},
        {std::string(5000, 'y'), false},
    };
    // substr(0, 20) keeps the failure message short for the 5000-byte row.
    for (const auto& row : rows) EXPECT_EQ(cli::IsYes(row.answer), row.yes) << row.answer.substr(0, 20);
}

}  // namespace
}  // namespace kalmo::cli
