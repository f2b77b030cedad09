// The message a second start sends the running window and its answer: the
// round trip, every way a hostile sender can get it wrong, the rule that
// decides whether the folders agree, and where the socket may live.
#include "platform/InstanceMessage.h"
#include "platform/InstancePlace.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kalmo {
namespace {

namespace fs = std::filesystem;

// Good is a Show request with two arguments; the cut and byte-change tests all derive from it.
std::string Good() { return EncodeInstanceMessage({InstanceMessageKind::Show, {"/keys/", "/seed/"}}); }

// Overwrites one byte of a copy; at must be inside the string.
std::string WithByte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// Big-endian, four bytes; the char casts keep each low byte. For example, 15 gives 00 00 00 0F.
std::string U32(std::size_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A header stating `size` and `count`, then `rest` verbatim.
std::string Crafted(std::size_t size, unsigned char count, const std::string& rest) {
    // The header is the two magic bytes, a version byte, a kind byte (both 1 here), a four-byte
    // total size and a one-byte argument count: 9 bytes. Each argument is then a four-byte length
    // and its bytes. Crafted(9 + 4 + 2, 1, ...) therefore states a 15-byte message with one
    // argument.
    return std::string("KC\x01\x01", 4) + U32(size) + static_cast<char>(count) + rest;
}

TEST(InstanceMessage, RoundTripsEveryKindAndArgument) {
    // The arguments cover a space, an empty string, a long value, non-ASCII bytes and a newline,
    // all of which must survive unchanged.
    const InstanceMessage sent{InstanceMessageKind::Show, {"/home/ann/keys dir/", "", std::string(300, 'x'), "é\n"}};
    const InstanceParsed got = ParseInstanceMessage(EncodeInstanceMessage(sent));
    ASSERT_EQ(got.result, InstanceParse::Complete);
    EXPECT_EQ(got.message.kind, InstanceMessageKind::Show);
    EXPECT_EQ(got.message.arguments, sent.arguments);
    // The two answer kinds carry no arguments and still parse as complete.
    for (InstanceMessageKind kind : {InstanceMessageKind::Shown, InstanceMessageKind::KeyFolderDiffers}) {
        const InstanceParsed answer = ParseInstanceMessage(EncodeInstanceMessage({kind, {}}));
        EXPECT_EQ(answer.result, InstanceParse::Complete);
        EXPECT_EQ(answer.message.kind, kind);
    }
}

TEST(InstanceMessage, EveryCutOfAGoodMessageAsksForMore) {
    const std::string good = Good();
    // Every proper prefix, from empty up to one byte short, asks for more, so a reader can keep
    // feeding bytes until the message is complete. A wrong byte, as in the "X" row below, is
    // refused at once.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(ParseInstanceMessage(good.substr(0, cut)).result, InstanceParse::NeedMore) << cut;
}

TEST(InstanceMessage, RefusesToEncodeWhatBreaksABound) {
    // An empty encoding means refusal: a zero byte inside an argument, nine arguments, or an
    // argument alone as large as the whole size bound.
    EXPECT_TRUE(EncodeInstanceMessage({InstanceMessageKind::Show, {std::string("a\0b", 3)}}).empty());
    EXPECT_TRUE(EncodeInstanceMessage({InstanceMessageKind::Show, std::vector<std::string>(9, "a")}).empty());
    EXPECT_TRUE(
        EncodeInstanceMessage({InstanceMessageKind::Show, {std::string(kInstanceMessageMaxSize, 'a')}}).empty());
}

struct HostileCase {
    const char* name;
    std::string bytes;
    InstanceParse result;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileMessage : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMessage, IsRefusedWithItsReason) {
    const InstanceParsed parsed = ParseInstanceMessage(GetParam().bytes);
    EXPECT_EQ(parsed.result, GetParam().result);
    // No refusal hands back partial arguments.
    EXPECT_TRUE(parsed.message.arguments.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileMessage,
    ::testing::Values(
        HostileCase{"text", "hello, window", InstanceParse::Garbage},
        HostileCase{"one_wrong_byte", "X", InstanceParse::Garbage},
        HostileCase{"second_magic_byte", "KX", InstanceParse::Garbage},
        HostileCase{"next_version", WithByte(Good(), 2, 2), InstanceParse::WrongVersion},
        HostileCase{"version_zero", WithByte(Good(), 2, 0), InstanceParse::WrongVersion},
        HostileCase{"kind_zero", WithByte(Good(), 3, 0), InstanceParse::UnknownKind},
        HostileCase{"kind_past_the_last", WithByte(Good(), 3, 4), InstanceParse::UnknownKind},
        HostileCase{"size_below_the_header", Crafted(8, 0, ""), InstanceParse::BadSize},
        HostileCase{"size_zero", Crafted(0, 0, ""), InstanceParse::BadSize},
        HostileCase{"size_over_the_bound", Crafted(kInstanceMessageMaxSize + 1, 0, ""), InstanceParse::BadSize},
        HostileCase{"size_four_gigabytes", Crafted(0xFFFFFFFF, 0, ""), InstanceParse::BadSize},
        HostileCase{"length_past_the_end", Crafted(9 + 4 + 2, 1, U32(3) + "ab"), InstanceParse::BadArgument},
        HostileCase{"length_huge", Crafted(9 + 4 + 2, 1, U32(0xFFFFFFFF) + "ab"), InstanceParse::BadArgument},
        HostileCase{"length_cut", Crafted(9 + 2, 1, std::string("\0\0", 2)), InstanceParse::BadArgument},
        HostileCase{"more_arguments_than_bytes", Crafted(9 + 4, 2, U32(0)), InstanceParse::BadArgument},
        HostileCase{"too_many_arguments",
                    Crafted(9 + 9 * 4, 9,
                            [] {
                                // Nine zero-length arguments, 9 + 36 bytes in all, are refused for
                                // their count even though the size is consistent.
                                std::string s;
                                for (int i = 0; i < 9; ++i) s += U32(0);
                                return s;
                            }()),
                    InstanceParse::BadArgument},
        HostileCase{"zero_byte_in_an_argument", Crafted(9 + 4 + 3, 1, U32(3) + std::string("a\0b", 3)),
                    InstanceParse::BadArgument},
        HostileCase{"bytes_past_the_last_argument", Crafted(9 + 4 + 3, 1, U32(1) + "abc"), InstanceParse::Trailing},
        HostileCase{"bytes_past_the_stated_size", Good() + "x", InstanceParse::Trailing},
        HostileCase{"two_messages", Good() + Good(), InstanceParse::Trailing}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

using test::Scratch;

// Only the two folders matter for agreement; the mode is set to something other than the default.
HomeDirectories Folders(std::string keyDir, std::string seedDir) {
    HomeDirectories home;
    home.mode = HomeMode::KalmoHome;
    home.keyDir = std::move(keyDir);
    home.seedDir = std::move(seedDir);
    return home;
}

// Agreement compares the folders the names resolve to, so a missing slash or a path through a link
// still agrees, while a missing folder never does.
TEST(InstanceMessage, FoldersAgreeOnlyWhenBothNameTheSameDirectories) {
    Scratch scratch;
    fs::create_directories(scratch.Path("a/keys"));
    fs::create_directories(scratch.Path("b"));
    fs::create_symlink(scratch.Path("a"), scratch.Path("link"));
    const HomeDirectories running = Folders(scratch.Path("a/keys/"), scratch.Path("a/"));
    struct Row {
        const char* keyDir;
        const char* seedDir;
        bool agrees;
    } rows[] = {
        {"a/keys/", "a/", true},       {"a/keys", "a", true},  // spelt without the slash
        {"link/keys/", "link/", true},                         // through a link to the same folder
        {"b/", "a/", false},                                   // other keys
        {"a/keys/", "b/", false},                              // same keys, other seed file
        {"missing/", "a/", false},                             // a folder that is not there
    };
    for (const Row& row : rows) {
        EXPECT_EQ(
            ShowRequestAgrees(running, ShowRequestFor(Folders(scratch.Path(row.keyDir), scratch.Path(row.seedDir)))),
            row.agrees)
            << row.keyDir << " " << row.seedDir;
    }
    // When both sides have empty folders the request still agrees.
    EXPECT_TRUE(ShowRequestAgrees(Folders("", ""), ShowRequestFor(Folders("", ""))));
    // A Show carrying only the key folder lacks the seed folder and does not agree.
    EXPECT_FALSE(ShowRequestAgrees(running, {InstanceMessageKind::Show, {scratch.Path("a/keys/")}}));
    // The right arguments under a kind other than Show do not agree.
    EXPECT_FALSE(ShowRequestAgrees(running, {InstanceMessageKind::Shown, ShowRequestFor(running).arguments}));
}

TEST(InstancePlace, UsesTheRuntimeDirectoryWhenItIsTheUsers) {
    Scratch scratch;
    // The uid is passed in, so ownership checks compare against this user.
    const unsigned me = static_cast<unsigned>(::getuid());
    // An absolute, existing runtime directory that is not a link holds the socket directly.
    EXPECT_EQ(InstanceSocketPath(scratch.Path(), "/nowhere", me), scratch.Path() + "/kalmoclipboard.socket");
    // Relative, missing, or a link: the folder under tmp instead.
    fs::create_directories(scratch.Path("tmp"));
    fs::create_directories(scratch.Path("real"));
    fs::create_symlink(scratch.Path("real"), scratch.Path("link"));
    const std::string own = scratch.Path("tmp") + "/kalmoclipboard-" + std::to_string(me) + "/kalmoclipboard.socket";
    // A relative, missing, linked or empty runtime directory all fall back to a per-uid folder
    // under the given tmp.
    for (const std::string& runtime :
         {std::string("run/user"), scratch.Path("missing"), scratch.Path("link"), std::string()})
        EXPECT_EQ(InstanceSocketPath(runtime, scratch.Path("tmp"), me), own) << runtime;
    struct stat info {};
    ASSERT_EQ(::lstat(fs::path(own).parent_path().c_str(), &info), 0);
    // The fallback folder is created with mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(InstancePlace, RefusesAFolderUnderTmpThatIsNotPrivatelyTheUsers) {
    Scratch scratch;
    const unsigned me = static_cast<unsigned>(::getuid());
    const std::string folder = scratch.Path("kalmoclipboard-" + std::to_string(me));
    // Someone else's folder, a link planted in its place, a file, a folder
    // open to others, and a path too long for a socket address.
    EXPECT_TRUE(InstanceSocketPath("", scratch.Path(), me + 1).empty());
    fs::create_directories(scratch.Path("elsewhere"));
    fs::create_symlink(scratch.Path("elsewhere"), folder);
    EXPECT_TRUE(InstanceSocketPath("", scratch.Path(), me).empty());
    fs::remove(folder);
    { std::ofstream(folder) << "x"; }
    EXPECT_TRUE(InstanceSocketPath("", scratch.Path(), me).empty());
    fs::remove(folder);
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(InstanceSocketPath("", scratch.Path(), me).empty());
    ::chmod(folder.c_str(), 0700);
    EXPECT_FALSE(InstanceSocketPath("", scratch.Path(), me).empty());
    // A relative tmp is refused just as a relative runtime directory is.
    EXPECT_TRUE(InstanceSocketPath("", "relative", me).empty());
    // A 120-character component makes the socket path longer than a Unix socket address can hold,
    // so even a usable runtime directory gives an empty result.
    const std::string deep = scratch.Path(std::string(120, 'd'));
    fs::create_directories(deep);
    EXPECT_TRUE(InstanceSocketPath(deep, "", me).empty());
}

}  // namespace
}  // namespace kalmo
