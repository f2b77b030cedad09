// Blocks as mail, chat and editors hand them back: every mangling decrypts on
// the streaming road and on the whole-text road alike, however the input is
// cut; damaged blocks still fail, with the detail that says what to mend.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/ArmouredBlock.h"
#include "road/Commands.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using test::CutReader;
using test::Into;
using test::Reads;

// Letters drawn at random compress little, so a text of some size makes a
// block of about that size.
std::string Letters(std::size_t n, std::uint32_t seed) {
    // Seeding mt19937 with a fixed number gives the same text on every run, so each block is
    // rebuilt alike each time. The `sizeof alphabet - 1` drops the array's closing NUL, so each
    // character comes from the listed ones. Because CR and LF are among them, longer texts hold
    // line ends of their own.
    std::mt19937 rng(seed);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ.,\r\n";
    std::string s(n, ' ');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    return s;
}

// One test message: `name` labels failures, while `subject` and `text` are what both roads must
// give back.
struct Letter {
    const char* name;
    std::string subject;
    std::string text;
};

// A one-line block, one of some forty lines, and one that spans many road
// chunks and several 64 KiB reads.
const std::vector<Letter>& Letters() {
    // The list is built once, on the first call, by calling the two-argument Letters overload with
    // fixed seeds. Entry i of this list matches entry i of the suite's `blocks`.
    static const std::vector<Letter> letters = {
        {"Short", "Short", "a few words"},
        {"MultiLine", "Lines", Letters(2200, 1)},
        {"Long", "Long", Letters(200000, 2)},
    };
    return letters;
}

// The keychain, generator and encrypted blocks are shared by every test in the suite. They are
// made once in SetUpTestSuite and deleted in TearDownTestSuite.
class MangledBlocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Keys must be loaded and the generator seeded before the loop below calls Encrypt, which
        // uses both.
        chain = new Keychain;
        global = new CIsaac;
        // Only Alice's private key is loaded. Bob's public key lets a block be encrypted to Bob,
        // and the ForOthers row relies on that block not decrypting here.
        test::LoadKeys(*chain, {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa"});
        test::SeedForTest(*global);
        blocks = new std::vector<std::string>;
        for (const Letter& letter : Letters()) blocks->push_back(Encrypt(letter.subject, letter.text));
        // The Long letter's block must exceed three stream pieces, so that streamed reads cross
        // several piece boundaries inside it.
        ASSERT_GT(blocks->back().size(), 3 * kStreamPieceSize);
    }
    static void TearDownTestSuite() {
        // Deleted in the reverse order of creation.
        delete blocks;
        delete global;
        delete chain;
    }

    // Encrypts to Alice unless other recipients are given. On failure the EXPECT records the
    // fault, but whatever `enc.armour` holds is still returned.
    static std::string Encrypt(const std::string& subject, const std::string& text,
                               std::vector<std::string> to = {"alice@example.com"}) {
        const TextEncryptOutcome enc = EncryptText(*chain, *global, TextRequest{std::move(to), subject, text, {}});
        EXPECT_TRUE(enc.ok) << enc.userMessage;
        return enc.armour;
    }

    // The pasted text decrypts to the letter on both roads, in every given
    // read size.
    static void ExpectDecrypts(const std::string& pasted, const Letter& letter, const std::string& where,
                               std::initializer_list<std::size_t> pieces = {13, 4096, 65536}) {
        // The whole-text road is checked first, then the streaming road once for each read size.
        // Size 13 cuts markers and lines mid-way, and 65536 reads a whole 64 KiB at once.
        const TextDecryptOutcome whole = DecryptText(*chain, *global, pasted);
        EXPECT_TRUE(whole.ok) << where << " " << whole.detailText;
        EXPECT_EQ(whole.subject, letter.subject) << where;
        // Comparing with `==` inside EXPECT_TRUE keeps a mismatch from printing both bodies, which
        // can be 200000 characters long.
        EXPECT_TRUE(whole.body == letter.text) << where;
        for (std::size_t piece : pieces) {
            // A fresh reader is made for each size, so every run starts at the beginning of the
            // text.
            CutReader reader(pasted, piece);
            std::string body;
            const DecryptOutcome streamed = DecryptStream(*chain, *global, Reads(reader), Into(body));
            EXPECT_TRUE(streamed.ok) << where << " by " << piece;
            EXPECT_EQ(streamed.subject, letter.subject) << where << " by " << piece;
            EXPECT_TRUE(body == letter.text) << where << " by " << piece;
        }
    }

    // These are raw pointers because they live from SetUpTestSuite to TearDownTestSuite, across
    // all tests.
    static Keychain* chain;
    static CIsaac* global;
    static std::vector<std::string>* blocks;
};
// They stay null until the suite is set up.
Keychain* MangledBlocks::chain = nullptr;
CIsaac* MangledBlocks::global = nullptr;
std::vector<std::string>* MangledBlocks::blocks = nullptr;

// What a channel does to every line of a pasted mail: something before and
// after each line, its own line end, and maybe an editor's dash for the
// markers' "--".
struct Mangling {
    const char* name;
    std::string prefix;
    std::string suffix;
    // By default the line end is CR LF and the marker dashes stay "--", so a Mangling that only
    // names a prefix and a suffix changes nothing else.
    std::string eol = "\r\n";
    std::string dash = "--";
};
// Lets gtest print a parameter by its name rather than by its bytes.
void PrintTo(const Mangling& m, std::ostream* os) { *os << m.name; }

// Splits on CR LF only, so a lone CR or LF stays inside its line. For example, "a\r\nb" gives
// {"a","b"} and "a\r\n" gives {"a",""}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t crlf; (crlf = text.find("\r\n", at)) != std::string::npos; at = crlf + 2) {
        lines.push_back(text.substr(at, crlf - at));
    }
    lines.push_back(text.substr(at));
    return lines;
}

// The block inside a short mail, every line of it mangled.
std::string Mangle(const std::string& block, const Mangling& m) {
    // A greeting and an empty line come first, so the block never starts the text.
    std::vector<std::string> lines = {"Hi Bob,", ""};
    for (std::string line : Lines(block)) {
        // Only lines naming Kalmo, which are the marker lines, get their dashes swapped; the
        // Base64 lines are left as they are.
        if (line.find("Kalmo") != std::string::npos) {
            // The search steps past the dash just put in, so that dash is not matched again. For
            // "--End Kalmo Mail--" with kEnDash, the first "--" at 0 is replaced, the search
            // resumes at 3, and the closing "--" is replaced next.
            for (std::size_t at = 0; (at = line.find("--", at)) != std::string::npos; at += m.dash.size()) {
                line.replace(at, 2, m.dash);
            }
        }
        lines.push_back(line);
    }
    // A signature line "-- " after the block is a dashed line outside the markers. It is added
    // after the swap loop, so its dashes are never replaced.
    lines.insert(lines.end(), {"", "-- ", "Alice"});
    std::string mail;
    // Every line, greeting and signature included, gets the prefix, the suffix and the line end;
    // the mail ends with a line end after "Alice".
    for (const std::string& line : lines) mail += m.prefix + line + m.suffix + m.eol;
    return mail;
}

// Adds the Mangling parameter to the shared suite set-up.
class Mangled : public MangledBlocks, public ::testing::WithParamInterface<Mangling> {};

TEST_P(Mangled, DecryptsOnBothRoads) {
    for (std::size_t i = 0; i < Letters().size(); ++i) {
        // blocks[i] was encrypted from Letters()[i], so the same index pairs each block with its
        // letter.
        const std::string pasted = Mangle((*blocks)[i], GetParam());
        ExpectDecrypts(pasted, Letters()[i], Letters()[i].name);
    }
}

// These byte sequences are spliced into the manglings below as prefixes, suffixes and dashes.
const std::string kEnDash = "\xE2\x80\x93";
const std::string kEmDash = "\xE2\x80\x94";
const std::string kNoBreak = "\xC2\xA0";
const std::string kZeroWidth = "\xE2\x80\x8B";

// Fields fill in order: name, prefix, suffix, eol, dash. So Mangling{"LfOnly", "", "", "\n"} only
// changes the line end. The lambda names each instance after its Mangling.
INSTANTIATE_TEST_SUITE_P(
    Channels, Mangled,
    ::testing::Values(Mangling{"AsWritten", "", ""}, Mangling{"LfOnly", "", "", "\n"}, Mangling{"CrOnly", "", "", "\r"},
                      Mangling{"TrailingSpaces", "", "   "}, Mangling{"TrailingTab", "", "\t", "\n"},
                      Mangling{"Quoted", "> ", ""}, Mangling{"QuotedTight", ">", ""},
                      Mangling{"QuotedTwice", "> > ", "", "\n"}, Mangling{"QuotedTwiceTight", ">> ", ""},
                      Mangling{"IndentedBySpaces", "    ", ""}, Mangling{"IndentedByTabs", "\t\t", "", "\n"},
                      Mangling{"NoBreakSpaces", kNoBreak + kNoBreak, kNoBreak},
                      Mangling{"Latin1NoBreakSpace", "\xA0", "\xA0", "\n"},
                      Mangling{"ZeroWidthSpaces", kZeroWidth, "\xE2\x80\x8D\xEF\xBB\xBF"},
                      Mangling{"EnDashes", "", "", "\r\n", kEnDash}, Mangling{"EmDashes", "", "", "\n", kEmDash},
                      Mangling{"WindowsDashes", "", "", "\r\n", "\x96"}, Mangling{"QuotedAndIndented", "  > \t", ""},
                      Mangling{"QuotedWithTrailingSpaces", "> ", "  ", "\n"},
                      Mangling{"SmartDashesCrOnly", "", "", "\r", kEnDash},
                      Mangling{"AllAtOnce", "\t> >" + kNoBreak, " " + kZeroWidth, "\r", kEmDash}),
    [](const ::testing::TestParamInfo<Mangling>& info) { return std::string(info.param.name); });

// Read boundaries at every position around one quote prefix: before it,
// between its marks, after it, and between the CR and the LF before it;
// and a byte at a time through a whole quoted block.
TEST_F(MangledBlocks, QuotedBlockCutAnywhere) {
    // Letter 1 is the MultiLine one, whose block has enough lines for the eighth mail line to fall
    // inside it.
    const Letter& letter = Letters()[1];
    const std::string pasted = Mangle((*blocks)[1], Mangling{"QuotedTwice", "> > ", ""});
    std::size_t lineStart = 0;
    // After eight passes, `lineStart` is the offset just past the eighth CR LF, the start of mail
    // line nine: the greeting and empty line, then the block's first six lines come before it.
    for (int line = 0; line < 8; ++line) lineStart = pasted.find("\r\n", lineStart) + 2;
    // The cuts run from three bytes before that line start to six past it. This covers the end of
    // the previous line, its CR and LF, the four bytes of "> > " and the first bytes of the Base64
    // line.
    for (std::size_t cut = lineStart - 3; cut < lineStart + 7; ++cut) {
        // Each position is tried as a lone cut and as three cuts in a row, the latter giving
        // one-byte reads around it.
        for (const std::vector<std::size_t>& cuts : {std::vector<std::size_t>{cut}, {cut, cut + 1, cut + 2}}) {
            // Reads are kStreamPieceSize apart apart from the given cuts, so the only extra
            // boundaries are those near the quote.
            CutReader reader(pasted, kStreamPieceSize, cuts);
            std::string body;
            const DecryptOutcome out = DecryptStream(*chain, *global, Reads(reader), Into(body));
            EXPECT_TRUE(out.ok) << "cut at " << cut;
            EXPECT_TRUE(body == letter.text) << "cut at " << cut;
        }
    }
    // Reads of a single byte put a boundary between every two bytes of the quoted block.
    ExpectDecrypts(pasted, letter, "a byte at a time", {1});
}

// ---- damaged blocks --------------------------------------------------------

struct Damage {
    const char* name;
    std::string pasted;
    // Whether the decrypter is expected to say it found a block at all.
    bool foundBlock;
    // An empty string expects an empty message.
    const char* userMessage;  // null: the engine's report
    RoadDetail detail;
    // 0 where the detail names no line.
    std::size_t detailLine;
};

// The line of text that holds position at, counted from 1 (CR LF ends a line).
std::size_t LineOf(const std::string& text, std::size_t at) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
    return line;
}

TEST_F(MangledBlocks, DamagedBlocksFailWithWhatToMend) {
    // The Long block, quoted with "> " and with two trailing spaces on each line.
    const std::string quoted = Mangle(blocks->back(), Mangling{"Quoted", "> ", "  "});
    // Well past the preamble, inside a line and away from its ends.
    const std::size_t middle = quoted.find("\r\n", quoted.size() / 2) + 10;
    std::string changed = quoted;
    // Swapping A and B keeps the character valid Base64, so only the content differs; this is
    // expected as Changed, with no line named.
    changed[middle] = changed[middle] == 'A' ? 'B' : 'A';
    std::string foreign = quoted;
    // '*' cannot stand in a block, so the line holding it is named.
    foreign[middle] = '*';
    std::string dropped = quoted;
    // `next` is the start of the line after `middle`'s line; that whole line, with its CR LF, is
    // erased.
    const std::size_t next = quoted.find("\r\n", middle) + 2;
    dropped.erase(next, quoted.find("\r\n", next) + 2 - next);
    std::string shortOne = quoted;
    // Dropping one character leaves the line count intact but the Base64 one short, expected as
    // CutShort.
    shortOne.erase(middle, 1);
    std::string inserted = quoted;
    // The hidden-text line starts at `next`, so the line it is put on is LineOf(quoted, next).
    inserted.insert(next, "> [quoted text hidden]\r\n");
    // Only Bob can read this block, and the keychain holds no private key of his.
    const std::string forOthers = Encrypt("x", "for bob", {"bob@example.org"});
    // The end line's words pulled apart by an empty line: not an end line.
    std::string endApart = quoted;
    // "--End" takes five characters, so `endWords` is the space after "End". It becomes a line
    // break, a quoted empty line ">", and a new "> " line holding "Kalmo Mail--".
    const std::size_t endWords = endApart.rfind("--End Kalmo Mail--") + 5;
    endApart.replace(endWords, 1, "\r\n>\r\n> ");
    // The first Base64 line gone: the head of the message with it.
    std::string headless = quoted;
    // The first quoted line that starts with "Wz" is removed, along with its CR LF.
    const std::size_t first = quoted.find("> Wz");
    headless.erase(first, quoted.find("\r\n", first) + 2 - first);

    // Rows that cut off or remove the block expect `foundBlock` false and an empty user message.
    // ForOthers leaves the user message unchecked.
    const Damage rows[] = {
        {"ChangedBase64Character", changed, true, kMsgDecryptionError, RoadDetail::Changed, 0},
        {"CharacterOutsideBase64", foreign, true, kMsgDecryptionError, RoadDetail::ForeignLine, LineOf(quoted, middle)},
        {"DroppedLine", dropped, true, kMsgDecryptionError, RoadDetail::Changed, 0},
        {"DroppedCharacter", shortOne, true, kMsgDecryptionError, RoadDetail::CutShort, 0},
        {"InsertedLine", inserted, true, kMsgDecryptionError, RoadDetail::ForeignLine, LineOf(quoted, next)},
        {"CutEnd", quoted.substr(0, middle), false, "", RoadDetail::EndLineMissing, 0},
        {"EndLineBrokenApart", endApart, false, "", RoadDetail::EndLineBroken, LineOf(quoted, endWords)},
        {"FirstLineMissing", headless, true, "", RoadDetail::HeadLost, LineOf(quoted, first)},
        {"CutAfterTheBeginLine", "Hi Bob,\r\n> --Begin Kalmo 1.1--", false, "", RoadDetail::EndLineMissing, 0},
        {"NoBlock", "Hi Bob,\r\nno block today\r\n", false, "", RoadDetail::None, 0},
        {"ForOthers", Mangle(forOthers, Mangling{"Quoted", "> ", ""}), true, nullptr, RoadDetail::None, 0},
    };
    for (const Damage& row : rows) {
        const TextDecryptOutcome whole = DecryptText(*chain, *global, row.pasted);
        // The whole-text road is checked against every field of the row, and its detail text must
        // match RoadDetailText for the row's detail and line.
        EXPECT_FALSE(whole.ok) << row.name;
        EXPECT_EQ(whole.foundBlock, row.foundBlock) << row.name;
        if (row.userMessage != nullptr) {
            EXPECT_EQ(whole.userMessage, row.userMessage) << row.name;
        }
        EXPECT_EQ(whole.detail, row.detail) << row.name << ": " << whole.detailText;
        EXPECT_EQ(whole.detailLine, row.detailLine) << row.name;
        EXPECT_EQ(whole.detailText, RoadDetailText(row.detail, row.detailLine)) << row.name;
        // The streaming road, in 7-byte reads and in full pieces, is compared with the whole
        // road's outcome, not with the row. Its detail line is checked through the detail text it
        // yields.
        for (std::size_t piece : {std::size_t{7}, kStreamPieceSize}) {
            CutReader reader(row.pasted, piece);
            std::string body;
            const DecryptOutcome streamed = DecryptStream(*chain, *global, Reads(reader), Into(body));
            EXPECT_FALSE(streamed.ok) << row.name << " by " << piece;
            EXPECT_EQ(UserMessage(streamed), whole.userMessage) << row.name << " by " << piece;
            EXPECT_EQ(streamed.detail, whole.detail) << row.name << " by " << piece;
            EXPECT_EQ(RoadDetailText(streamed.detail, streamed.detailLine), whole.detailText)
                << row.name << " by " << piece;
        }
    }
}

TEST(RoadDetails, OneLineOfTextEach) {
    // None yields no text, while every other detail yields one line with no CR or LF.
    EXPECT_EQ(RoadDetailText(RoadDetail::None, 0), "");
    EXPECT_EQ(RoadDetailText(RoadDetail::ForeignLine, 12),
              "Line 12 of the text holds characters that cannot be part of a block.");
    for (RoadDetail d : {RoadDetail::EndLineMissing, RoadDetail::ForeignLine, RoadDetail::CutShort,
                         RoadDetail::EndLineBroken, RoadDetail::HeadLost, RoadDetail::Changed}) {
        const std::string text = RoadDetailText(d, 3);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    EXPECT_EQ(RoadDetailText(RoadDetail::EndLineBroken, 40),
              "Line 40: the end line was broken over two lines or more; put \"--End Kalmo Mail--\" back on one line.");
    // WithDetail joins a message and a detail with one LF and drops the LF when either side is
    // empty.
    EXPECT_EQ(WithDetail(kMsgDecryptionError, kDetailCutShort),
              std::string(kMsgDecryptionError) + "\n" + kDetailCutShort);
    EXPECT_EQ(WithDetail("", kDetailCutShort), kDetailCutShort);
    EXPECT_EQ(WithDetail(kMsgDecryptionError, ""), kMsgDecryptionError);
}

}  // namespace
}  // namespace kalmo
