// Blocks cut into parts and joined again, on synthetic blocks: every part
// within the size asked for, the parts found in any order among what a chat
// puts around them, and the faults of a set of parts named.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "armour/ArmouredBlock.h"
#include "armour/BlockParts.h"

namespace kalmo {
namespace {

// A block as the writer lays it out, around a Base64 text of `chars` characters.
std::string MakeBlock(std::size_t chars, std::uint32_t seed) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(seed);
    std::string block;
    BeginArmour(block);
    for (std::size_t i = 0; i < chars; ++i) {
        block += alphabet[rng() % 64];
        if ((i + 1) % 76 == 0) block += "\r\n";
    }
    EndArmour(block, chars % 76 == 0);
    return block;
}

// The Base64 characters of the first block's body, whatever else it holds.
std::string Base64Of(std::string_view text) {
    // Keeps only alphabet characters and "=" from ArmouredBody's result, so tags, line ends and
    // blanks drop out and two bodies compare on their Base64 alone; the cast to unsigned char
    // keeps std::isalnum defined for bytes above 127.
    std::string base64;
    for (char c : ArmouredBody(text)) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') base64 += c;
    }
    return base64;
}

// The separator goes only between parts, never before the first or after the last, so the text
// reads like parts pasted one after another.
std::string Joined(const std::vector<std::string>& parts, std::string_view between = kPartSeparator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += between;
        text += part;
    }
    return text;
}

TEST(SplitBlock, EveryPartFitsAndTheTagsNumberThePartsOfOneId) {
    for (std::size_t chars : {80u, 1000u, 1024u, 5000u, 40000u}) {
        for (std::size_t maxChars :
             {kMinPartChars, kMinPartChars + 1, std::size_t{300}, std::size_t{2000}, kMaxPartChars + 5000}) {
            // Seeding by chars gives each size its own body, while every maxChars for that size
            // cuts the very same block.
            const std::string block = MakeBlock(chars, static_cast<std::uint32_t>(chars));
            const BlockSplit split = SplitBlock(block, maxChars);
            const std::string where = std::to_string(chars) + " by " + std::to_string(maxChars);
            ASSERT_EQ(split.fault, SplitFault::None) << where;
            // A block that already fits comes back unchanged as its only part, with an empty id,
            // so the tag checks below run only on real splits.
            if (block.size() <= maxChars) {
                EXPECT_EQ(split.parts, std::vector<std::string>{block}) << where;
                EXPECT_TRUE(split.id.empty()) << where;
                continue;
            }
            ASSERT_GE(split.parts.size(), 2u) << where;
            EXPECT_EQ(split.id.size(), kPartIdChars);
            std::string base64;
            for (std::size_t n = 0; n < split.parts.size(); ++n) {
                const std::string& part = split.parts[n];
                // The limit is the smaller of maxChars and kMaxPartChars; the last maxChars,
                // kMaxPartChars + 5000, checks that the cap holds even when more is asked.
                EXPECT_LE(part.size(), std::min(maxChars, kMaxPartChars)) << where << " part " << n + 1;
                // Parts are numbered from 1: the second of three parts of id X must start "--Begin
                // Kalmo 1.1-part-2/3-X--" and then a blank line.
                const std::string tag = "--Begin Kalmo 1.1-part-" + std::to_string(n + 1) + "/" +
                                        std::to_string(split.parts.size()) + "-" + split.id + "--\r\n\r\n";
                EXPECT_TRUE(part.starts_with(tag)) << where << "\n" << part.substr(0, 60);
                EXPECT_TRUE(part.ends_with("\r\n\r\n--End Kalmo Mail--")) << where;
                const std::string share = Base64Of(part);
                // Every share but the last is a whole number of 4-character groups, so no group is
                // split between two parts; only the last may end short.
                if (n + 1 < split.parts.size()) {
                    EXPECT_EQ(share.size() % 4, 0u) << where;
                }
                base64 += share;
            }
            // The shares, joined in order, must give the block's Base64 exactly, with nothing
            // lost, repeated or moved.
            EXPECT_EQ(base64, Base64Of(block)) << where;
        }
    }
}

// par takes a character that both lines of a two-line paragraph start or
// end with for a decoration and moves it: no share takes two lines.
TEST(SplitBlock, NoShareTakesTwoLines) {
    for (std::size_t maxChars : {std::size_t{160}, std::size_t{200}, std::size_t{400}, std::size_t{1000}}) {
        // Steps of 4 keep the body made of whole groups, since a body cut inside a group is
        // refused (the 4001-character case in Refusals).
        for (std::size_t chars = 400; chars <= 6000; chars += 4) {
            const BlockSplit split = SplitBlock(MakeBlock(chars, 1), maxChars);
            ASSERT_EQ(split.fault, SplitFault::None);
            for (std::size_t n = 0; n < split.parts.size() && split.parts.size() > 1; ++n) {
                const std::size_t base64 = Base64Of(split.parts[n]).size();
                // A share longer than one 76-character line but no longer than two is what is
                // forbidden here; a share of 76 or fewer, or of more than 152, passes.
                EXPECT_FALSE(base64 > 76 && base64 <= 152)
                    << chars << " by " << maxChars << ": part " << n + 1 << " of " << split.parts.size();
            }
        }
    }
}

TEST(SplitBlock, IdDependsOnTheTextOnly) {
    const std::string block = MakeBlock(3000, 1);
    // Changing only maxChars keeps the id, while a block from another seed gets another id, so the
    // id follows the block text and not the cut.
    EXPECT_EQ(SplitBlock(block, 500).id, SplitBlock(block, 900).id);
    EXPECT_NE(SplitBlock(block, 500).id, SplitBlock(MakeBlock(3000, 2), 500).id);
}

TEST(SplitBlock, Refusals) {
    const std::string block = MakeBlock(5000, 3);
    std::string lfOnly = block;
    lfOnly.erase(std::remove(lfOnly.begin(), lfOnly.end(), '\r'), lfOnly.end());
    std::string foreign = block;
    // A character outside the alphabet, put at offset 40.
    foreign[40] = '*';
    const struct {
        const char* name;
        std::string block;
        std::size_t maxChars;
        SplitFault fault;
    } cases[] = {
        {"size zero", block, 0, SplitFault::PartTooSmall},
        {"one below the least", block, kMinPartChars - 1, SplitFault::PartTooSmall},
        {"too many parts", MakeBlock(76 * (kMaxParts + 1), 4), kMinPartChars, SplitFault::TooManyParts},
        {"LF line ends", lfOnly, 500, SplitFault::NotABlock},
        {"a foreign character", foreign, 500, SplitFault::NotABlock},
        {"no end line", block.substr(0, block.size() - 3), 500, SplitFault::NotABlock},
        {"text after the end line", block + "\r\n", 500, SplitFault::NotABlock},
        {"a part", SplitBlock(block, 500).parts[0], 300, SplitFault::NotABlock},
        {"empty", "", 500, SplitFault::NotABlock},
        {"Base64 cut inside a group", MakeBlock(4001, 5), 500, SplitFault::NotABlock},
    };
    // A refused block gives no parts at all, not just the named fault.
    for (const auto& c : cases) {
        const BlockSplit split = SplitBlock(c.block, c.maxChars);
        EXPECT_EQ(split.fault, c.fault) << c.name;
        EXPECT_TRUE(split.parts.empty()) << c.name;
    }
    // The most parts there may be, at the least size.
    const BlockSplit most = SplitBlock(MakeBlock(76 * kMaxParts, 4), kMinPartChars);
    EXPECT_EQ(most.fault, SplitFault::None);
    // 76 * kMaxParts characters at the least part size come out at exactly kMaxParts parts, while
    // one line more (the "too many parts" case) is refused.
    EXPECT_EQ(most.parts.size(), kMaxParts);
}

// Read here only when 1 <= number <= total, total is at least 2 and at most 999, neither has a
// leading zero, sign or other character, numbers too large for size_t fail, and the id is exactly
// six characters; lowercase, "K1Q2XA", version 1.2 and "Part" are refused.
TEST(PartTag, ReadsOnlyWellFormedTags) {
    const struct {
        const char* version;
        bool part;
        std::size_t number;
        std::size_t total;
    } cases[] = {
        {"1.1-part-2/3-K7Q2XA", true, 2, 3},
        {"1.1-part-1/2-ABCDEF", true, 1, 2},
        {"1.1-part-999/999-ABCDEF", true, 999, 999},
        {"1.1-part-0/3-K7Q2XA", false, 0, 0},
        {"1.1-part-4/3-K7Q2XA", false, 0, 0},
        {"1.1-part-3/0-K7Q2XA", false, 0, 0},
        {"1.1-part-1/1-K7Q2XA", false, 0, 0},
        {"1.1-part-1000/1000-K7Q2XA", false, 0, 0},
        {"1.1-part-99999999999999999999999/3-K7Q2XA", false, 0, 0},
        {"1.1-part-2/18446744073709551617-K7Q2XA", false, 0, 0},
        {"1.1-part-02/3-K7Q2XA", false, 0, 0},
        {"1.1-part-x/3-K7Q2XA", false, 0, 0},
        {"1.1-part-2/3x-K7Q2XA", false, 0, 0},
        {"1.1-part--2/3-K7Q2XA", false, 0, 0},
        {"1.1-part-2/-3-K7Q2XA", false, 0, 0},
        {"1.1-part-2/3-K7Q2XAB", false, 0, 0},
        {"1.1-part-2/3-K7Q2X", false, 0, 0},
        {"1.1-part-2/3-k7q2xa", false, 0, 0},
        {"1.1-part-2/3-K1Q2XA", false, 0, 0},
        {"1.1-part-2/3-K7Q2XA ", false, 0, 0},
        {"1.1-part-2/3", false, 0, 0},
        {"1.1-part-2 3-K7Q2XA", false, 0, 0},
        {"1.2-part-2/3-K7Q2XA", false, 0, 0},
        {"1.1-Part-2/3-K7Q2XA", false, 0, 0},
        {"1.1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        PartTag tag;
        // A refused tag must leave number and total at 0, so a read that fails after taking one
        // number leaves nothing behind in tag.
        EXPECT_EQ(ReadPartTag(c.version, tag), c.part) << c.version;
        EXPECT_EQ(tag.number, c.number) << c.version;
        EXPECT_EQ(tag.total, c.total) << c.version;
    }
}

// The parts of one block, and the noise a chat puts around them.
class Parts : public ::testing::Test {
protected:
    void SetUp() override {
        block = MakeBlock(1500, 9);
        // 1500 characters cut at 700 give the 3 or 4 parts the join test relies on.
        split = SplitBlock(block, 700);
        ASSERT_EQ(split.fault, SplitFault::None);
    }
    std::string block;
    BlockSplit split;
};

TEST_F(Parts, JoinInEveryOrderWithWhatAChatAddsBetween) {
    // With 3 or 4 parts, next_permutation visits at most 24 orders for each channel.
    ASSERT_GE(split.parts.size(), 3u);
    ASSERT_LE(split.parts.size(), 4u);
    const struct {
        const char* name;
        std::string before;  // before each part
        std::string after;
        std::string lineEnd;
        std::string quote;  // at the start of each line of a part
    } channels[] = {
        {"separator only", "", "\r\n\r\n", "\r\n", ""},
        {"chat names and times", "[10:42] ann: ", "\n[10:43] bob: ok\n", "\r\n", ""},
        {"LF", "ann wrote:\n", "\n\n", "\n", ""},
        {"CR", "", "\r\r", "\r", ""},
        {"quoted", "> ann wrote:\n", "\n", "\n", "> "},
        {"en dashes", "", "\n", "\n", ""},
    };
    std::vector<std::size_t> order(split.parts.size());
    for (const auto& channel : channels) {
        // Starting from the sorted order each time lets next_permutation walk through every order
        // before it returns false.
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        do {
            std::string pasted = "text before\n";
            for (std::size_t i : order) {
                std::string part = split.parts[i];
                std::string mangled;
                // Each CR LF of the part becomes the channel's line end and each line gets the
                // quote prefix; at = end + 2 skips the CR LF, and once end reaches the part's size
                // the loop stops without adding a line end.
                for (std::size_t at = 0; at < part.size();) {
                    const std::size_t end = std::min(part.find("\r\n", at), part.size());
                    mangled += channel.quote + part.substr(at, end - at);
                    if (end < part.size()) mangled += channel.lineEnd;
                    at = end + 2;
                }
                // Every "--", in the begin tag and in the end line alike, becomes the UTF-8 en
                // dash.
                if (std::string(channel.name) == "en dashes") {
                    for (std::size_t at; (at = mangled.find("--")) != std::string::npos;)
                        mangled.replace(at, 2, "\xE2\x80\x93");
                }
                pasted += channel.before + mangled + channel.after;
            }
            // Whatever the order and the noise, the join must give the same Base64 and the right
            // number of parts.
            const JoinedParts joined = JoinParts(pasted);
            ASSERT_EQ(joined.fault, JoinFault::None) << channel.name;
            EXPECT_EQ(Base64Of(joined.block), Base64Of(block)) << channel.name;
            EXPECT_EQ(joined.total, split.parts.size());
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(Parts, FaultsOfASetOfParts) {
    const std::size_t total = split.parts.size();
    // Part 2 of a block from another seed, whose id differs from this split's.
    const std::string other = SplitBlock(MakeBlock(1500, 10), 700).parts[1];
    std::string changed = split.parts[1];
    // Flipping the lowest bit changes the text of part 2 but keeps its tag, number and id.
    changed[changed.find("\r\n\r\n") + 4] ^= 1;  // the first Base64 character
    std::string wrongTotal = split.parts[2];
    // Replaces "/" and the single digit of the total (3 or 4 here) with "/9".
    wrongTotal.replace(wrongTotal.find("/" + std::to_string(total)), 2, "/9");
    std::string renumbered = split.parts[0];  // a part with another's number and text
    const struct {
        const char* name;
        std::vector<std::string> parts;
        JoinFault fault;
        std::vector<std::size_t> missing;
        std::size_t part;
    } cases[] = {
        {"one missing", {split.parts[0], split.parts[2]}, JoinFault::Missing, {2}, 0},
        {"all but the last missing", {split.parts[total - 1]}, JoinFault::Missing, {1, 2}, 0},
        {"pasted twice alike",
         {split.parts[1], split.parts[0], split.parts[1], split.parts[2]},
         JoinFault::None,
         {},
         0},
        {"pasted twice, another text",
         {split.parts[0], split.parts[1], changed, split.parts[2]},
         JoinFault::PastedTwice,
         {},
         2},
        {"another total", {split.parts[0], split.parts[1], wrongTotal}, JoinFault::TotalsDiffer, {}, 3},
        {"another message's part between",
         {split.parts[0], other, split.parts[1], split.parts[2]},
         JoinFault::None,
         {},
         0},
        {"another message's part first", {other}, JoinFault::Missing, {1, 3}, 0},
        {"a whole block first", {block, split.parts[0]}, JoinFault::NotParts, {}, 0},
        {"no block", {"hello"}, JoinFault::NotParts, {}, 0},
    };
    // missing lists the absent part numbers from 1, and part names the part at fault, 0 when there
    // is none.
    for (const auto& c : cases) {
        const JoinedParts joined = JoinParts(Joined(c.parts));
        EXPECT_EQ(joined.fault, c.fault) << c.name;
        EXPECT_EQ(joined.missing, c.missing) << c.name;
        EXPECT_EQ(joined.part, c.part) << c.name;
        // A failed join gives no block, so a caller never sees half a message.
        if (c.fault == JoinFault::None) {
            EXPECT_EQ(Base64Of(joined.block), Base64Of(block)) << c.name;
        } else {
            EXPECT_TRUE(joined.block.empty()) << c.name;
        }
    }
}

TEST_F(Parts, PartsWithBadTagsArePassedOver) {
    // Each of these begin lines is no part of the message: what follows it
    // is never taken as one of its parts.
    const std::string tail = split.parts[1].substr(split.parts[1].find("--\r\n") + 2);
    const std::string id = split.id;
    for (const std::string& tag :
         std::vector<std::string>{"0/3-" + id, "4/3-" + id, "3/0-" + id, "2/99999999999999999999-" + id, "x/3-" + id,
                                  "2/3-" + id + "A", "2/3-" + id.substr(1), "2/3-" + id + " "}) {
        const std::string bad = "--Begin Kalmo 1.1-part-" + tag + "--" + tail;
        const JoinedParts joined = JoinParts(Joined({split.parts[0], bad, split.parts[2]}));
        // Part 2 is then reported missing, not taken under a bad tag.
        EXPECT_EQ(joined.fault, JoinFault::Missing) << tag;
        EXPECT_EQ(joined.missing, std::vector<std::size_t>{2}) << tag;
    }
}

TEST(PartLines, JoinedLinesLeadBackToThePastedOnes) {
    // Each span is {first joined line, its pasted line}. A joined line maps to the pasted line of
    // the last span at or before it plus its distance from that span's start, e.g. 35 lies in {30,
    // 7} and gives 7 + 5 = 12; a line before every span stays as it is (0 gives 0).
    const std::vector<LineSpan> lines = {{1, 5}, {20, 40}, {30, 7}};
    const struct {
        std::size_t joined;
        std::size_t pasted;
    } cases[] = {{0, 0}, {1, 5}, {3, 7}, {19, 23}, {20, 40}, {29, 49}, {30, 7}, {35, 12}};
    for (const auto& c : cases) EXPECT_EQ(PastedLine(lines, c.joined), c.pasted) << c.joined;
}

}  // namespace
}  // namespace kalmo
