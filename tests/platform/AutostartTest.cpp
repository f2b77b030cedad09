// The start at login: where the autostart entry goes, that it is written
// whole with its own mode, and that turning it off removes only the entry
// this program wrote.
#include "platform/Autostart.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kalmo {
namespace {

namespace fs = std::filesystem;
using test::Scratch;

// Reads in binary so the entry's bytes compare exactly; a file that cannot be opened yields an
// empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next line runs.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The config directory is used only when it is absolute, and a trailing slash is not doubled. A
// relative value, including "../../etc", falls back to home plus "/.config". When neither input is
// absolute the path is empty; for example, "cfg" with "home" gives "".
TEST(AutostartPath, FollowsXdgConfigHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/autostart/kalmoclipboard.desktop"},
        {"/x/cfg/", "", "/x/cfg/autostart/kalmoclipboard.desktop"},
        {"", "/home/u", "/home/u/.config/autostart/kalmoclipboard.desktop"},
        {"relative/cfg", "/home/u/", "/home/u/.config/autostart/kalmoclipboard.desktop"},
        {"../../etc", "/home/u", "/home/u/.config/autostart/kalmoclipboard.desktop"},
        {"", "", ""},
        {"cfg", "home", ""},
    };
    // The streamed inputs name the failing row, since the loop gives each row no name of its own.
    for (const Case& c : cases)
        EXPECT_EQ(AutostartFilePath(c.xdg, c.home), c.path) << "xdg=" << c.xdg << " home=" << c.home;
}

TEST(AutostartEntry, StartsTheInstalledProgram) {
    const std::string& text = AutostartEntryText();
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    // Each wanted line is searched with a newline on both sides, so it must be a whole line, not
    // part of a longer one.
    for (const char* line : {"\nType=Application\n", "\nExec=kalmoclipboard\n", "\nIcon=kalmoclipboard\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// SetUp sets umask 077 and TearDown restores it. Under that mask a file created with 0644 would
// come out 0600, so seeing 0644 proves the mode was set explicitly.
class AutostartFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The mode is the entry's own, not what the umask leaves.
        previousMask = ::umask(077);
    }
    void TearDown() override { ::umask(previousMask); }

    std::string Dir() const { return scratch.Path("config/autostart"); }
    // The config directory is absolute, so the "/nowhere" home is never consulted; Path is always
    // Dir() plus the entry's name.
    std::string Path() const { return AutostartFilePath(scratch.Path("config"), "/nowhere"); }

    Scratch scratch{"kalmo-autostart"};
    mode_t previousMask = 0;
};

TEST_F(AutostartFile, IsWrittenWholeWith0644AndNothingBeside) {
    // Twice: the second write replaces the first.
    for (int round = 0; round < 2; ++round) {
        const AutostartResult result = SetAutostartEntry(Path(), true);
        ASSERT_FALSE(result.Failed()) << static_cast<int>(result.step) << " " << result.error;
        EXPECT_EQ(ReadAll(Path()), AutostartEntryText());
        struct stat st {};
        // lstat is used, not stat, so a link left in place would fail the regular-file check
        // below.
        ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Masking with 07777 drops the file-type bits and keeps the setuid, setgid and sticky
        // bits, so any extra bit also fails.
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        std::size_t entries = 0;
        // A count of exactly one in the directory means any temporary used to write the entry
        // whole was renamed or removed.
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Dir())) ++entries;
        EXPECT_EQ(entries, 1u) << "no temporary file left";
    }
}

TEST_F(AutostartFile, ReplacesALinkInsteadOfWritingThroughIt) {
    fs::create_directories(Dir());
    const std::string target = scratch.Path("elsewhere");
    WriteText(target, "untouched");
    fs::create_symlink(target, Path());
    // The link's target holds other text; afterwards the link itself must be gone while the target
    // is unchanged.
    ASSERT_FALSE(SetAutostartEntry(Path(), true).Failed());
    EXPECT_FALSE(fs::is_symlink(Path()));
    EXPECT_EQ(ReadAll(target), "untouched");
    EXPECT_EQ(ReadAll(Path()), AutostartEntryText());
}

TEST_F(AutostartFile, TurningItOffRemovesOnlyOurOwnEntry) {
    struct Case {
        const char* name;
        // "link" points at a file with exactly our text, so its content matches even though it was
        // not written by this program.
        const char* present;  // "ours", "hand" (the user's own text), "link" (to our text), "none"
        bool remains;
    };
    const Case cases[] = {
        {"Ours", "ours", false},
        {"HandWritten", "hand", true},
        {"LinkToOurText", "link", true},
        {"Absent", "none", false},
    };
    fs::create_directories(Dir());
    const std::string ourText = scratch.Path("our-text");
    WriteText(ourText, AutostartEntryText());
    // Each case starts from an absent entry because the last step removes whatever is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kind = c.present;
        if (kind == "ours") {
            ASSERT_FALSE(SetAutostartEntry(Path(), true).Failed());
        }
        if (kind == "hand") WriteText(Path(), AutostartEntryText() + "X-Hidden=false\n");
        if (kind == "link") fs::create_symlink(ourText, Path());
        // Turning off succeeds in every case, including when nothing is present; only whether the
        // entry remains differs.
        EXPECT_FALSE(SetAutostartEntry(Path(), false).Failed());
        // symlink_status does not follow links, so a link counts as present even though it is not
        // a regular file.
        EXPECT_EQ(fs::exists(fs::symlink_status(Path())), c.remains);
        fs::remove(Path());
    }
    // Removing the link must not have touched the file it pointed to.
    EXPECT_EQ(ReadAll(ourText), AutostartEntryText());
}

TEST_F(AutostartFile, FailuresNameTheirStep) {
    // An empty or relative path is refused as NoDirectory, ahead of the file-in-the-way check
    // below.
    EXPECT_EQ(SetAutostartEntry("", true).step, AutostartStep::NoDirectory);
    EXPECT_EQ(SetAutostartEntry("relative/kalmoclipboard.desktop", true).step, AutostartStep::NoDirectory);

    // A file where the configuration directory should be.
    WriteText(scratch.Path("config"), "a file");
    const AutostartResult result = SetAutostartEntry(Path(), true);
    EXPECT_EQ(result.step, AutostartStep::MakeDirectory);
    EXPECT_EQ(result.error, ENOTDIR);
}

TEST_F(AutostartFile, AReadOnlyDirectoryFailsTheWrite) {
    // Root bypasses permission bits, so the write would succeed and the expectation below could
    // not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
    fs::create_directories(Dir());
    fs::permissions(Dir(), fs::perms::owner_read | fs::perms::owner_exec);
    const AutostartResult result = SetAutostartEntry(Path(), true);
    EXPECT_EQ(result.step, AutostartStep::Write);
    EXPECT_EQ(result.error, EACCES);
    // Write permission is restored so the scratch directory can be removed afterwards.
    fs::permissions(Dir(), fs::perms::owner_all);
}

}  // namespace
}  // namespace kalmo
