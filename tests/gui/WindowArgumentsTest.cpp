// The window's own command line: --keydir, --help, and what ends a start.
#include "app/WindowArguments.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kalmo {
namespace {

struct ArgumentCase {
    const char* name;
    std::vector<std::string> words;  // after the program; "$DIR" is a scratch directory
    int exitStatus;
    const char* out;
    const char* err;  // "$DIR" as above
    const char* keyDir;
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir);
    return text;
}

class WindowArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(WindowArguments, StartOrEndAsTheyAsk) {
    const ArgumentCase& c = GetParam();
    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString();
    std::ofstream(dir + "/file") << "x";
    QStringList arguments{QStringLiteral("kalmoclipboard")};
    for (const std::string& word : c.words) arguments << QString::fromStdString(Expand(word, dir));

    const WindowStart start = ParseWindowArguments(arguments);
    EXPECT_EQ(start.exitStatus, c.exitStatus);
    EXPECT_EQ(start.out, c.out);
    EXPECT_EQ(start.err, Expand(c.err, dir));
    if (c.exitStatus >= 0) return;
    const std::string keyDir = Expand(c.keyDir, dir);
    EXPECT_EQ(start.home.keyDir, keyDir.empty() ? FindHome().keyDir : keyDir);
    EXPECT_EQ(start.home.keyDirFromOption, !keyDir.empty());
    EXPECT_EQ(start.home.seedDir, FindHome().seedDir);
}

const std::string kNoSuchDir = std::string(": ") + std::strerror(ENOENT) + "\n";
const std::string kNotADir = std::string(": ") + std::strerror(ENOTDIR) + "\n";
const std::string kMissingLine = "kalmoclipboard: --keydir $DIR/missing" + kNoSuchDir;
const std::string kFileLine = "kalmoclipboard: --keydir $DIR/file" + kNotADir;

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowArguments,
    ::testing::Values(
        ArgumentCase{"NoArguments", {}, -1, "", "", ""},
        ArgumentCase{"KeyDir", {"--keydir", "$DIR"}, -1, "", "", "$DIR"},
        ArgumentCase{"KeyDirWithEquals", {"--keydir=$DIR"}, -1, "", "", "$DIR"},
        ArgumentCase{"EmptyKeyDirIsTheDefault", {"--keydir="}, -1, "", "", ""},
        ArgumentCase{"MissingKeyDir", {"--keydir", "$DIR/missing"}, 1, "", kMissingLine.c_str(), ""},
        ArgumentCase{"FileForAKeyDir", {"--keydir", "$DIR/file"}, 1, "", kFileLine.c_str(), ""},
        ArgumentCase{"Help", {"--help"}, 0, kWindowUsage, "", ""},
        ArgumentCase{"ShortHelp", {"-h"}, 0, kWindowUsage, "", ""},
        ArgumentCase{"UnknownOption",
                     {"--colour"},
                     2,
                     "",
                     "kalmoclipboard: Unknown option 'colour'.\nTry 'kalmoclipboard --help' for its options.\n",
                     ""},
        ArgumentCase{"NoValue",
                     {"--keydir"},
                     2,
                     "",
                     "kalmoclipboard: Missing value after '--keydir'.\nTry 'kalmoclipboard --help' for its options.\n",
                     ""},
        ArgumentCase{"StrayWord",
                     {"letter.txt"},
                     2,
                     "",
                     "kalmoclipboard: unexpected argument: letter.txt\nTry 'kalmoclipboard --help' for its options.\n",
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalmo
