// The home rule: where key files and the seed file live, for every way a
// copy can be started, and the private directories made for them.
#include "platform/Home.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace kalmo {
namespace {

namespace fs = std::filesystem;

using test::Scratch;

// "$ROOT" in a row's text stands for the scratch directory.
std::string Expand(std::string text, const std::string& root) {
    // Each pass replaces the first remaining "$ROOT" (5 characters) until none is left.
    for (std::size_t at; (at = text.find("$ROOT")) != std::string::npos;) text.replace(at, 5, root);
    return text;
}

struct RuleCase {
    const char* name;
    const char* keyDirOption;
    const char* kalmoHome;
    const char* xdgDataHome;
    const char* xdgStateHome;
    const char* home;
    // A trailing slash makes the entry a directory instead of a file; "" puts nothing there.
    const char* besideExe;  // an entry put in the executable's directory ("name/" a directory), or ""
    HomeMode mode;
    const char* keyDir;
    const char* seedDir;
};
// gtest prints the row's name in failure messages instead of the struct's raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class HomeRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(HomeRule, PutsKeysAndSeedFileWhereTheRuleSays) {
    const RuleCase& c = GetParam();
    Scratch scratch;
    const std::string root = scratch.Path();
    // The executable directory always exists, even when the row leaves it empty, so the portable
    // check sees an existing empty folder.
    fs::create_directories(root + "/bin");
    const std::string beside = c.besideExe;
    if (!beside.empty() && beside.back() == '/') {
        fs::create_directories(root + "/bin/" + beside);
    } else if (!beside.empty()) {
        std::ofstream(root + "/bin/" + beside) << "x";
    }

    HomeInputs in;
    in.keyDirOption = Expand(c.keyDirOption, root);
    in.kalmoHome = Expand(c.kalmoHome, root);
    in.xdgDataHome = Expand(c.xdgDataHome, root);
    in.xdgStateHome = Expand(c.xdgStateHome, root);
    in.home = Expand(c.home, root);
    // The trailing slash matches the form expected for derived directories, e.g. "$ROOT/bin/" in
    // portable rows.
    in.executableDirectory = root + "/bin/";
    const HomeDirectories home = ResolveHome(in);

    EXPECT_EQ(home.mode, c.mode);
    EXPECT_EQ(home.keyDir, Expand(c.keyDir, root));
    EXPECT_EQ(home.seedDir, Expand(c.seedDir, root));
    // The option flag follows only whether an option was given, whatever mode is chosen.
    EXPECT_EQ(home.keyDirFromOption, !in.keyDirOption.empty());
    // The seed file name is appended straight to seedDir, which is why derived directories end in
    // '/'; with no seed directory the path is empty.
    EXPECT_EQ(home.SeedFilePath(), home.seedDir.empty() ? "" : home.seedDir + "zuviruriv.rnd");
    // Deciding makes nothing.
    EXPECT_FALSE(fs::exists(root + "/home/.local"));
}

const char* const kDataKeys = "$ROOT/home/.local/share/kalmoclipboard/keys/";
const char* const kStateDir = "$ROOT/home/.local/state/kalmoclipboard/";

// The rows fix the precedence. KALMO_HOME beats a portable marker. A portable marker beside the
// executable beats XDG; it is kalmo.portable, the seed file, or a file ending "#.pubrsa" in either
// case. A directory with such a name, or an unrelated file, does not count. Relative XDG values
// are ignored in favour of home. The --keydir option replaces only keyDir and is kept as given:
// "$ROOT/mine" gains no slash, while derived directories such as "$ROOT/kh/" do.
INSTANTIATE_TEST_SUITE_P(
    Cases, HomeRule,
    ::testing::Values(
        RuleCase{"XdgDefaults", "", "", "", "", "$ROOT/home", "", HomeMode::Xdg, kDataKeys, kStateDir},
        RuleCase{"XdgVariables", "", "", "$ROOT/data", "$ROOT/state/", "$ROOT/home", "", HomeMode::Xdg,
                 "$ROOT/data/kalmoclipboard/keys/", "$ROOT/state/kalmoclipboard/"},
        RuleCase{"XdgRelativeVariablesIgnored", "", "", "data", "./state", "$ROOT/home", "", HomeMode::Xdg, kDataKeys,
                 kStateDir},
        RuleCase{"XdgWithoutHome", "", "", "$ROOT/data", "$ROOT/state", "", "", HomeMode::Xdg,
                 "$ROOT/data/kalmoclipboard/keys/", "$ROOT/state/kalmoclipboard/"},
        RuleCase{"XdgDataOnly", "", "", "$ROOT/data", "", "", "", HomeMode::Xdg, "$ROOT/data/kalmoclipboard/keys/", ""},
        RuleCase{"NothingKnown", "", "", "", "", "", "", HomeMode::None, "", ""},
        RuleCase{"NothingKnownButTheOption", "$ROOT/keys", "", "", "", "", "", HomeMode::None, "$ROOT/keys", ""},
        RuleCase{"KalmoHome", "", "$ROOT/kh", "$ROOT/data", "$ROOT/state", "$ROOT/home", "", HomeMode::KalmoHome,
                 "$ROOT/kh/", "$ROOT/kh/"},
        RuleCase{"KalmoHomeBeatsAPortableCopy", "", "$ROOT/kh/", "", "", "$ROOT/home", "kalmo.portable",
                 HomeMode::KalmoHome, "$ROOT/kh/", "$ROOT/kh/"},
        RuleCase{"MarkerBesideTheExecutable", "", "", "$ROOT/data", "", "$ROOT/home", "kalmo.portable",
                 HomeMode::Portable, "$ROOT/bin/", "$ROOT/bin/"},
        RuleCase{"SeedFileBesideTheExecutable", "", "", "", "", "$ROOT/home", "zuviruriv.rnd", HomeMode::Portable,
                 "$ROOT/bin/", "$ROOT/bin/"},
        RuleCase{"PublicKeyBesideTheExecutable", "", "", "", "", "$ROOT/home", "bob@example.org#.pubrsa",
                 HomeMode::Portable, "$ROOT/bin/", "$ROOT/bin/"},
        RuleCase{"PrivateKeyInCapitals", "", "", "", "", "$ROOT/home", "a@example.com#.PRIVRSA", HomeMode::Portable,
                 "$ROOT/bin/", "$ROOT/bin/"},
        RuleCase{"DirectoryNamedLikeAKeyIsNoKey", "", "", "", "", "$ROOT/home", "old#.pubrsa/", HomeMode::Xdg,
                 kDataKeys, kStateDir},
        RuleCase{"OtherFilesBesideTheExecutable", "", "", "", "", "$ROOT/home", "kalmo", HomeMode::Xdg, kDataKeys,
                 kStateDir},
        RuleCase{"OptionMovesOnlyTheKeys", "$ROOT/mine", "", "", "", "$ROOT/home", "", HomeMode::Xdg, "$ROOT/mine",
                 kStateDir},
        RuleCase{"OptionInAPortableCopy", "$ROOT/mine/", "", "", "", "$ROOT/home", "kalmo.portable", HomeMode::Portable,
                 "$ROOT/mine/", "$ROOT/bin/"},
        RuleCase{"OptionWithKalmoHome", "$ROOT/mine", "$ROOT/kh", "", "", "$ROOT/home", "", HomeMode::KalmoHome,
                 "$ROOT/mine", "$ROOT/kh/"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown executable directory (no /proc) is no portable copy.
TEST(HomeRule, UnknownExecutableDirectory) {
    // executableDirectory stays empty here, which must not count as a portable copy.
    HomeInputs in;
    in.home = "/home/u";
    const HomeDirectories home = ResolveHome(in);
    EXPECT_EQ(home.mode, HomeMode::Xdg);
    EXPECT_EQ(home.keyDir, "/home/u/.local/share/kalmoclipboard/keys/");
}

// The process's own inputs come from its environment; a HOME that is not an
// absolute path gives way to the password entry.
TEST(HomeRule, ReadsThisProcesssEnvironment) {
    struct Saved {
        std::string name;
        std::string value;
        bool set;
    };
    // Every variable's value, and whether it was set at all, is saved so unset variables are unset
    // again rather than set to "".
    std::vector<Saved> saved;
    for (const char* name : {"KALMO_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "HOME"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    ::setenv("KALMO_HOME", "/kh", 1);
    ::setenv("XDG_DATA_HOME", "/d", 1);
    ::setenv("XDG_STATE_HOME", "/s", 1);
    ::setenv("HOME", "relative", 1);
    // The environment is restored immediately after the read, so the checks below see the values
    // captured in `in`.
    const HomeInputs in = HomeInputsOfThisProcess("/opt");
    for (const Saved& s : saved) s.set ? ::setenv(s.name.c_str(), s.value.c_str(), 1) : ::unsetenv(s.name.c_str());

    EXPECT_EQ(in.keyDirOption, "/opt");
    EXPECT_EQ(in.kalmoHome, "/kh");
    EXPECT_EQ(in.xdgDataHome, "/d");
    EXPECT_EQ(in.xdgStateHome, "/s");
    // HOME was "relative", so the value must come from elsewhere; only its leading '/' is checked,
    // because the password entry's home differs per machine.
    EXPECT_EQ(in.home.rfind('/', 0), 0u) << in.home;
    // Appending "" adds a trailing separator, matching the '/' the executable directory is
    // expected to end with.
    EXPECT_EQ(fs::path(in.executableDirectory), fs::read_symlink("/proc/self/exe").parent_path() / "");
}

TEST(KeyDirOption, NamesWhatIsWrongInOneLine) {
    Scratch scratch;
    std::ofstream(scratch.Path("file")) << "x";
    // An existing directory gives an empty string; otherwise the message is "--keydir <path>: "
    // followed by the strerror text.
    EXPECT_EQ(KeyDirOptionProblem(scratch.Path()), "");
    EXPECT_EQ(KeyDirOptionProblem(scratch.Path("missing")),
              "--keydir " + scratch.Path("missing") + ": " + std::strerror(ENOENT));
    EXPECT_EQ(KeyDirOptionProblem(scratch.Path("file")),
              "--keydir " + scratch.Path("file") + ": " + std::strerror(ENOTDIR));
}

// Every directory made is 0700 whatever the umask; what existed stays as it was.
TEST(MakePrivateDirectories, MakesEachMissingDirectoryPrivate) {
    // The masks include 0277, which would strip the owner's write bit, so 0700 must be set
    // explicitly rather than left to the umask.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0277}}) {
        Scratch scratch;
        // The pre-existing root is set to 0755 so the check below can show it was left alone.
        fs::permissions(scratch.Path(), fs::perms(0755));
        const mode_t previous = ::umask(mask);
        // The doubled and trailing slashes must not create extra or empty components; three
        // directories are made.
        const int made = MakePrivateDirectories(scratch.Path("a/b//c/"));
        ::umask(previous);
        ASSERT_EQ(made, 0) << std::strerror(made);
        for (const char* dir : {"a", "a/b", "a/b/c"})
            EXPECT_EQ(fs::status(scratch.Path(dir)).permissions(), fs::perms::owner_all) << dir << " umask " << mask;
        EXPECT_EQ(fs::status(scratch.Path()).permissions(), fs::perms(0755));
        EXPECT_EQ(MakePrivateDirectories(scratch.Path("a/b/c")), 0);  // again: nothing to do
    }
}

TEST(MakePrivateDirectories, AFileInTheWayIsAnError) {
    Scratch scratch;
    std::ofstream(scratch.Path("file")) << "x";
    // The result is an errno value, not -1: ENOTDIR both when the file is a parent and when it is
    // the target itself.
    EXPECT_EQ(MakePrivateDirectories(scratch.Path("file/keys")), ENOTDIR);
    EXPECT_EQ(MakePrivateDirectories(scratch.Path("file")), ENOTDIR);
    EXPECT_EQ(MakePrivateDirectories(""), ENOENT);
}

}  // namespace
}  // namespace kalmo
