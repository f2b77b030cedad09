// What the window lets into its boxes: the collector of a decrypted text
// (line breaks and UTF-8 across write borders, the cap) and the visible
// marks for control characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/BoxText.h"
#include "app/EditText.h"

namespace kalmo {
namespace {

// 2^40 bytes, far more than any text in these tests needs, so only kMaxBoxTextBytes can stop a
// write.
constexpr std::uint64_t kPlenty = std::uint64_t{1} << 40;

// Every write goes through one writer in the given order, and each must be accepted. The pieces
// are then joined, so the result is the whole collected text.
QString Collected(const std::vector<std::string>& writes, std::uint64_t memory = kPlenty) {
    BoxTextCollector collector(memory);
    const StreamWriter write = collector.Writer();
    for (const std::string& bytes : writes) EXPECT_TRUE(write(bytes));
    return collector.TakePieces().join(QString());
}

// However the road cuts its writes, the text comes out as FromCoreText
// gives it whole.
TEST(BoxTextCollector, GivesWhatFromCoreTextGivesWhereverTheWritesAreCut) {
    // The texts hold CR LF pairs, lone CR and LF, multi-byte UTF-8, broken UTF-8 sequences, and an
    // ending on a CR or in the middle of a sequence. These are the cases where a write border
    // could split something the collector must join back.
    const std::vector<std::string> texts = {
        "one\r\ntwo\r\n",
        "lone\rCR and\nlone LF\r\r\n",
        "K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x94\x92 end",
        "bad \xc3 byte and \xe2\x82 cut \xff",
        "ends in CR\r",
        "ends cut \xe2\x82",
    };
    for (const std::string& text : texts) {
        const QString whole = FromCoreText(text);
        // The cut runs from 0 to size inclusive, so an empty first write and an empty last write
        // are also tested.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            EXPECT_EQ(Collected({text.substr(0, cut), text.substr(cut)}), whole) << text << " cut at " << cut;
        }
        // One byte per write cuts every pair and every UTF-8 sequence at every possible place.
        std::vector<std::string> bytes;
        for (const char c : text) bytes.emplace_back(1, c);
        EXPECT_EQ(Collected(bytes), whole) << text << " byte by byte";
    }
}

TEST(BoxTextCollector, RefusesPastTheCapOrTheMemoryAndSaysWhy) {
    {
        BoxTextCollector collector(kPlenty);
        const StreamWriter write = collector.Writer();
        // The loop stops at the first refused write, so the check holds only if the accepted 1 MiB
        // pieces add up to exactly kMaxBoxTextBytes.
        const std::string piece(1 << 20, 'x');
        std::size_t written = 0;
        while (write(piece)) written += piece.size();
        EXPECT_EQ(written, kMaxBoxTextBytes);
        EXPECT_TRUE(collector.TooLarge());
    }
    {
        // 1000 bytes in 10 lines need 8 * 1000 + 160 * 10 bytes of memory.
        const std::string tenLines = std::string(99, 'y') + "\n";
        std::string text;
        for (int i = 0; i < 10; ++i) text += tenLines;
        // The budget follows the rule in the comment above: 8 × 1000 + 160 × 10 = 9600 bytes,
        // which is exactly enough.
        BoxTextCollector enough(8 * 1000 + 160 * 10);
        EXPECT_TRUE(enough.Writer()(text));
        EXPECT_FALSE(enough.TooLarge());
        // One byte under the budget, the same text is refused. TooLarge is set here as well, so it
        // reports a memory refusal and not only the cap.
        BoxTextCollector short_(8 * 1000 + 160 * 10 - 1);
        EXPECT_FALSE(short_.Writer()(text));
        EXPECT_TRUE(short_.TooLarge());
    }
}

// One case: a name for the test listing, the input text, whether line breaks stay as they are, and
// the expected shown text.
struct Marked {
    const char* name;
    const char16_t* text;
    bool keepLineBreaks;
    const char16_t* shown;
};

class VisibleControlsCase : public ::testing::TestWithParam<Marked> {};

TEST_P(VisibleControlsCase, ShowsEveryControlAsAMark) {
    const Marked& c = GetParam();
    EXPECT_EQ(VisibleControls(QString::fromUtf16(c.text), c.keepLineBreaks), QString::fromUtf16(c.shown));
}

// The expected strings show that ESC and BEL become visible symbols, that with keepLineBreaks LF
// stays but CR is still marked, and that C1 and bidi controls are written as escapes.
INSTANTIATE_TEST_SUITE_P(
    Marks, VisibleControlsCase,
    ::testing::Values(Marked{"Plain", u"alice@example.com \u00e9\u20ac", false, u"alice@example.com \u00e9\u20ac"},
                      Marked{"TerminalEscape", u"x\x1b[2J\x07y", false, u"x\u241b[2J\u2407y"},
                      Marked{"NulTabDel", u"a\tb\x7f", false, u"a\u2409b\u2421"},
                      Marked{"LineBreaksKept", u"one\ntwo\rthree", true, u"one\ntwo\u240dthree"},
                      Marked{"LineBreaksMarked", u"one\ntwo", false, u"one\u240atwo"},
                      Marked{"C1AndBidi", u"a\u009bb\u202ec\u2066d", false, u"a\\x9Bb\\u202Ec\\u2066d"}),
    [](const ::testing::TestParamInfo<Marked>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalmo
