// What the command line shows and reads on its own: reports on standard
// error, text from a message on its way to a terminal, recipients files and
// passphrases read to their limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/PassphraseSource.h"
#include "cli/Recipients.h"
#include "cli/Report.h"
#include "cli/TerminalText.h"
#include "keys/PassphraseLimit.h"

namespace fs = std::filesystem;

namespace kalmo::cli {
namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};

// ---- reports -----------------------------------------------------------------------

TEST(ReportText, PrefixIndentAndNoCarriageReturn) {
    const TextCase rows[] = {
        {"OneLine", "no armoured block found", "kalmo: no armoured block found\n"},
        {"FinalLineBreakKept", "done\n", "kalmo: done\n"},
        // The engine's report of a message's recipients is made for a message box.
        {"EngineReport", "This message was encrypted to: \r\nbob@example.org ...no key\r\n",
         "kalmo: This message was encrypted to:\nkalmo:   bob@example.org ...no key\n"},
        {"BareLineFeeds", "one\ntwo\nthree", "kalmo: one\nkalmo:   two\nkalmo:   three\n"},
        {"NameFromAMessage", "to: \x1b[2J\x1b]0;owned\x07 ...no key",
         "kalmo: to: \\x1B[2J\\x1B]0;owned\\x07 ...no key\n"},
        {"LoneCarriageReturn", "real\rfake", "kalmo: real\\x0Dfake\n"},
    };
    for (const TextCase& row : rows) EXPECT_EQ(ReportText(row.in), row.out) << row.name;
}

// ---- text on its way to a terminal -------------------------------------------------

TEST(EscapeControls, EveryControlCharacterBecomesVisible) {
    const TextCase rows[] = {
        {"Plain", "Grüße, Ålice", "Grüße, Ålice"},
        {"Escape", "\x1b[31mred", "\\x1B[31mred"},
        {"TabAndLineBreaks", "a\tb\r\nc", "a\\x09b\\x0D\\x0Ac"},
        {"Delete", "x\x7fy", "x\\x7Fy"},
        // C1 controls as UTF-8 spells them; other two-byte letters stay.
        {"C1Csi",
         "\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},
        {"LetterAfterC2", "\xc2\xa9 2026", "\xc2\xa9 2026"},
        {"C2AtTheEnd", "x\xc2", "x\xc2"},
        // Formatting characters that make a text read backwards or out of order.
        {"RightToLeftOverride",
         "abc\xe2\x80\xae"
         "fed",
         "abc\\xE2\\x80\\xAEfed"},
        {"LeftToRightIsolate",
         "a\xe2\x81\xa6"
         "b",
         "a\\xE2\\x81\\xA6b"},
        {"RightToLeftMark", "a\xe2\x80\x8f", "a\\xE2\\x80\\x8F"},
        {"ArabicLetterMark", "a\xd8\x9c", "a\\xD8\\x9C"},
        // Characters beside them that only look alike stay.
        {"EnDashAndZeroWidthJoiner", "a\xe2\x80\x93\xe2\x80\x8d", "a\xe2\x80\x93\xe2\x80\x8d"},
        // A lone byte 0x9B is CSI to a terminal that reads bytes.
        {"StrayC1Byte",
         "Bob \x9b"
         "2J",
         "Bob \\x9B2J"},
        {"StrayContinuationBytes", "\x80\x9f\xa0", "\\x80\\x9F\xa0"},
        // In a text that is not UTF-8, every byte 0x80 to 0x9F is escaped,
        // also one that would be part of a UTF-8 letter.
        {"NotUtf8", "J\xf6rg \xc3\x9b", "J\xf6rg \xc3\\x9B"},
        {"Utf8LetterWithSuchAByte", "\xc3\x9b", "\xc3\x9b"},
    };
    for (const TextCase& row : rows) EXPECT_EQ(EscapeControls(row.in), row.out) << row.name;
}

// A decrypted text keeps its lines; anything that could rewrite the screen is
// escaped, however the text is cut into pieces.
TEST(TerminalFilter, KeepsLinesEscapesTheRestAcrossPieces) {
    const std::string text =
        "line one\r\nline\ttwo\nfake\rover \x1b[2J\xc2\x9b end\r\n\xe2\x80\xae"
        "desrever \xe2\x82\xac\r";
    const std::string shown =
        "line one\r\nline\ttwo\nfake\\x0Dover \\x1B[2J\\xC2\\x9B end\r\n\\xE2\\x80\\xAEdesrever \xe2\x82\xac\\x0D";
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, text.size()}) {
        TerminalFilter filter;
        std::string out;
        for (std::size_t at = 0; at < text.size(); at += piece) out += filter.Pass(text.substr(at, piece));
        out += filter.Finish();
        EXPECT_EQ(out, shown) << "pieces of " << piece;
    }
}

// Once a byte that is not UTF-8 has passed, a later byte 0x80 to 0x9F is
// escaped even inside what would be a UTF-8 letter; a lone 0x9B always is.
TEST(TerminalFilter, TextThatIsNotUtf8) {
    const std::string text =
        "caf\xe9 \x9b"
        "2J \xc3\x9b";
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, text.size()}) {
        TerminalFilter filter;
        std::string out;
        for (std::size_t at = 0; at < text.size(); at += piece) out += filter.Pass(text.substr(at, piece));
        out += filter.Finish();
        EXPECT_EQ(out, "caf\xe9 \\x9B2J \xc3\\x9B") << "pieces of " << piece;
    }
}

// ---- files the command reads -------------------------------------------------------

class ReadFromFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kalmo-read-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(ReadFromFiles, RecipientsFileTakesAddressesAsTheEngineDoes) {
    const std::string list = Write("team",
                                   "# the team\r\n"
                                   "Bob Example <bob@example.org>\r\n"
                                   "\n"
                                   "   \t\n"
                                   "  # away until May: carol@example.net\n"
                                   "  alice@example.com  \n"
                                   "dave@example.com");
    std::vector<std::string> addresses{"first@example.com"};
    std::string reason;
    ASSERT_TRUE(ReadRecipientFile(list, addresses, reason)) << reason;
    EXPECT_EQ(addresses, (std::vector<std::string>{"first@example.com", "bob@example.org", "alice@example.com",
                                                   "dave@example.com"}));
}

TEST_F(ReadFromFiles, RecipientsFileFailuresNameTheFileAndTheLine) {
    struct Row {
        const char* name;
        std::string path;
        std::string reason;
    };
    const std::string noAddress = Write("noaddress", "bob@example.org\n\nBob <>\n");
    const std::string large = Write("large", std::string(kMaxRecipientFileBytes + 1, 'a'));
    const Row rows[] = {
        {"LineWithoutAddress", noAddress, noAddress + ", line 3: not a recipient"},
        {"TooLarge", large, large + " is larger than 1 MiB"},
        {"Missing", (dir / "missing").string(),
         "cannot read " + (dir / "missing").string() + ": " + std::strerror(ENOENT)},
        {"Directory", dir.string(), "cannot read " + dir.string() + ": " + std::strerror(EISDIR)},
    };
    for (const Row& row : rows) {
        std::vector<std::string> addresses;
        std::string reason;
        EXPECT_FALSE(ReadRecipientFile(row.path, addresses, reason)) << row.name;
        EXPECT_EQ(reason, row.reason) << row.name;
    }
}

std::string Passphrase(PassphraseSource& source) {
    std::string passphrase;
    EXPECT_EQ(source.Read("key", passphrase), PassphraseSource::Outcome::Given);
    return passphrase;
}

TEST_F(ReadFromFiles, PassphraseFileFirstLineUpToTheLimit) {
    const std::string longest(kMaxPassphraseBytes, 'p');
    struct Row {
        const char* name;
        std::string bytes;
        std::string passphrase;  // empty with a reason
        std::string reason;
    };
    const std::string file = (dir / "pass").string();
    const Row rows[] = {
        {"FirstLineOnly", "tea for two\r\nsecond line\n", "tea for two", ""},
        {"NoLineEnd", "tea", "tea", ""},
        {"Longest", longest + "\n", longest, ""},
        {"LongestWithCrLf", longest + "\r\n", longest, ""},
        {"OneByteTooLong", longest + "q\n", "", "the passphrase from " + file + " is longer than 4096 bytes"},
        // Read to the limit, not to the end: /dev/zero would never end.
        {"EndlessLine", std::string(3 * kMaxPassphraseBytes, 'z'), "",
         "the passphrase from " + file + " is longer than 4096 bytes"},
    };
    for (const Row& row : rows) {
        Write("pass", row.bytes);
        PassphraseSource source;
        std::string reason;
        const bool loaded = source.LoadFile(file, reason);
        EXPECT_EQ(loaded, row.reason.empty()) << row.name;
        EXPECT_EQ(reason, row.reason) << row.name;
        if (loaded) {
            EXPECT_EQ(Passphrase(source), row.passphrase) << row.name;
        }
    }

    PassphraseSource source;
    std::string reason;
    EXPECT_FALSE(source.LoadFile("/dev/zero", reason));
    EXPECT_EQ(reason, "the passphrase from /dev/zero is longer than 4096 bytes");
    EXPECT_FALSE(source.LoadFile((dir / "missing").string(), reason));
    EXPECT_EQ(reason, "cannot read the passphrase file " + (dir / "missing").string() + ": " + std::strerror(ENOENT));
}

// Only the first line is taken from a descriptor: what follows stays for
// whoever reads it next.
TEST(PassphraseDescriptor, TakesTheFirstLineAndLeavesTheRest) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const std::string sent = "secret words\nthe text that follows";
    ASSERT_EQ(::write(pipe[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ::close(pipe[1]);
    PassphraseSource source;
    std::string reason;
    ASSERT_TRUE(source.LoadDescriptor(pipe[0], reason)) << reason;
    EXPECT_EQ(Passphrase(source), "secret words");
    char rest[64] = {};
    EXPECT_EQ(::read(pipe[0], rest, sizeof rest), 21);
    EXPECT_EQ(std::string(rest), "the text that follows");
    ::close(pipe[0]);

    EXPECT_FALSE(source.LoadDescriptor(pipe[0], reason));
    EXPECT_EQ(reason,
              "cannot read the passphrase from descriptor " + std::to_string(pipe[0]) + ": " + std::strerror(EBADF));
}

}  // namespace
}  // namespace kalmo::cli
