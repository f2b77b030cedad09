// Real messages cut into parts and pasted back in any order, among what a
// chat puts between them: each decrypts to its letter on the streaming road
// however the input is read; a set of parts that cannot be joined says which
// parts to paste; damage inside a part is named by the line of the text as
// pasted.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/BlockParts.h"
#include "road/Commands.h"
#include "road/PartedBlock.h"
#include "road/RoadMessages.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using test::CutReader;
using test::Into;
using test::Reads;

// Seeded mt19937 over a fixed alphabet that includes CR and LF, so a given length and seed always
// give the same text. The `- 1` leaves out the array's closing NUL.
std::string Letters(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ.,\r\n";
    std::string s(n, ' ');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    return s;
}

// Shares a keychain and generator across the suite. Each test encrypts and splits its own blocks.
class PartedBlocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        chain = new Keychain;
        global = new CIsaac;
        // Alice's private key lets the suite decrypt what Encrypt sends her.
        test::LoadKeys(*chain, {"alice@example.com#.privrsa", "alice@example.com#.pubrsa"});
        test::SeedForTest(*global);
    }
    static void TearDownTestSuite() {
        delete global;
        delete chain;
    }

    // Every block is sent to Alice with subject "Parts", which the order test checks after
    // decrypting.
    static std::string Encrypt(const std::string& text) {
        const TextEncryptOutcome enc =
            EncryptText(*chain, *global, TextRequest{{"alice@example.com"}, "Parts", text, {}});
        EXPECT_TRUE(enc.ok) << enc.userMessage;
        return enc.armour;
    }

    // SplitBlock is expected to report no fault. Its parts are returned even when it does, so a
    // later check shows what went wrong.
    static std::vector<std::string> Split(const std::string& block, std::size_t maxChars) {
        const BlockSplit split = SplitBlock(block, maxChars);
        EXPECT_EQ(split.fault, SplitFault::None);
        return split.parts;
    }

    // The parts in the given order, each after a chat line, LF line ends
    // when asked, each line after a quote prefix.
    static std::string Paste(const std::vector<std::string>& parts, const std::vector<std::size_t>& order,
                             bool lf = false, const std::string& quote = "") {
        // Each part follows a chat line whose minute digit is the part's index modulo 10.
        std::string pasted;
        for (std::size_t i : order) {
            pasted += "[12:0" + std::to_string(i % 10) + "] ann: here\r\n";
            // The quote goes before the first line, and after each CR LF below.
            std::string part = quote + parts[i];
            for (std::size_t at = 0; (at = part.find("\r\n", at)) != std::string::npos;) {
                // Each CR LF becomes the chosen line end followed by the quote. The search then
                // skips what was put in, so a CR LF put back when `lf` is false and the quote is
                // empty is not found again.
                part.replace(at, 2, (lf ? "\n" : "\r\n") + quote);
                at += (lf ? 1 : 2) + quote.size();
            }
            // The blank line after each part always uses CR LF, so LF pastes mix both line ends.
            pasted += part + "\r\n\r\n";
        }
        return pasted;
    }

    // `text` is cleared so that output from an earlier call is never taken for this one's.
    static DecryptOutcome Decrypt(const std::string& pasted, std::size_t piece, std::string& text) {
        CutReader reader(pasted, piece);
        text.clear();
        return DecryptStream(*chain, *global, Reads(reader), Into(text));
    }

    static Keychain* chain;
    static CIsaac* global;
};
Keychain* PartedBlocks::chain = nullptr;
CIsaac* PartedBlocks::global = nullptr;

TEST_F(PartedBlocks, PartsInAnyOrderDecryptToTheLetter) {
    // Each length also serves as its letter's seed.
    for (std::size_t length : {10u, 2200u, 30000u}) {
        const std::string letter = Letters(length, static_cast<std::uint32_t>(length));
        const std::string block = Encrypt(letter);
        // kMinPartChars gives the most parts, 4096 the fewest.
        for (std::size_t maxChars : {kMinPartChars, std::size_t{800}, std::size_t{4096}}) {
            const std::vector<std::string> parts = Split(block, maxChars);
            std::vector<std::size_t> order(parts.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::vector<std::vector<std::size_t>> orders;
            // With up to four parts every order is tried, up to 4! = 24, since next_permutation
            // starts from the sorted order. With more parts only ascending, descending and one
            // shuffle seeded by `maxChars` are tried.
            if (parts.size() <= 4) {
                do orders.push_back(order);
                while (std::next_permutation(order.begin(), order.end()));
            } else {
                orders.push_back(order);
                std::reverse(order.begin(), order.end());
                orders.push_back(order);
                std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<std::uint32_t>(maxChars)));
                orders.push_back(order);
            }
            for (std::size_t o = 0; o < orders.size(); ++o) {
                // The order's index picks the layout: an odd index uses LF, and an index that
                // leaves 2 when divided by 3 is quoted. So order 0 is CR LF unquoted, 1 is LF, 2
                // is quoted CR LF, and 5 is quoted LF.
                const bool lf = o % 2 == 1;
                const std::string quote = o % 3 == 2 ? "> " : "";
                const std::string pasted = Paste(parts, orders[o], lf, quote);
                for (std::size_t piece : {std::size_t{7}, kStreamPieceSize}) {
                    std::string text;
                    const DecryptOutcome outcome = Decrypt(pasted, piece, text);
                    const std::string where = std::to_string(length) + " in " + std::to_string(parts.size()) +
                                              " parts, order " + std::to_string(o) + " by " + std::to_string(piece);
                    EXPECT_TRUE(outcome.ok) << where << ": " << DecryptMessageText(outcome);
                    // Chat lines and blank lines between parts must not count as text after the
                    // end.
                    EXPECT_FALSE(outcome.textAfterEnd) << where;
                    EXPECT_EQ(outcome.subject, "Parts") << where;
                    EXPECT_TRUE(text == letter) << where;
                }
            }
        }
    }
}

TEST_F(PartedBlocks, WhatCannotBeJoinedIsNamed) {
    const std::string block = Encrypt(Letters(3000, 5));
    const std::vector<std::string> parts = Split(block, 900);
    // The filler varies the block's length: 4 to 6 parts.
    const std::size_t m = parts.size();
    // At least four parts are needed, because the cases use parts[3] and other[3].
    ASSERT_GE(m, 4u);
    const std::string of = " of " + std::to_string(m);
    const std::vector<std::string> other = Split(Encrypt(Letters(3000, 6)), 900);
    std::string changed = parts[1];
    // "\r\n\r\n" is the blank line after the begin line, so +10 lands six characters into the
    // first Base64 line. There A and B are swapped.
    changed[changed.find("\r\n\r\n") + 10] = changed[changed.find("\r\n\r\n") + 10] == 'A' ? 'B' : 'A';
    std::string recounted = parts[3];
    // Part 4's count becomes m + 1. Replacing three characters assumes a one-digit m: with m = 5,
    // "/5-" becomes "/6-".
    recounted.replace(recounted.find("/" + std::to_string(m) + "-"), 3, "/" + std::to_string(m + 1) + "-");
    std::vector<std::string> allButOne(parts.begin(), parts.end());
    allButOne.erase(allButOne.begin() + 1);
    std::vector<std::string> inner(parts.begin() + 1, parts.end() - 1);
    // Parts 2, 1 and 4 of another message stand where this message's part 2 belongs. They must be
    // passed over, leaving part 2 reported missing.
    std::vector<std::string> mixed{parts[0], other[1], other[0], other[3]};
    mixed.insert(mixed.end(), parts.begin() + 2, parts.end());
    std::vector<std::string> twice(parts.begin(), parts.end());
    // A second part 2, with a changed text, goes after the first three parts.
    twice.insert(twice.begin() + 3, changed);
    std::vector<std::string> counts(parts.begin(), parts.end());
    counts[3] = recounted;
    const struct {
        const char* name;
        std::vector<std::string> pasted;
        std::string told;
    } cases[] = {
        {"one missing", allButOne, "Part 2" + of + " is missing: paste every part of the message."},
        {"first and last missing", inner,
         "Parts 1 and " + std::to_string(m) + of + " are missing: paste every part of the message."},
        {"other message's parts passed over", mixed, "Part 2" + of + " is missing: paste every part of the message."},
        {"pasted twice, another text", twice,
         "Part 2" + of + " was pasted twice with different texts: paste each part once, as it was sent."},
        {"another count", counts,
         "Part 4 says the message has " + std::to_string(m + 1) + " parts, but another part says " + std::to_string(m) +
             ": paste the parts of one message only."},
    };
    for (const auto& c : cases) {
        std::string pasted;
        // Parts are joined by blank lines only, with no chat lines.
        for (const std::string& part : c.pasted) pasted += part + "\r\n\r\n";
        for (std::size_t piece : {std::size_t{13}, kStreamPieceSize}) {
            std::string text;
            const DecryptOutcome outcome = Decrypt(pasted, piece, text);
            EXPECT_FALSE(outcome.ok) << c.name;
            EXPECT_EQ(DecryptMessageText(outcome), c.told) << c.name;
            // A failed join writes nothing, not part of the text.
            EXPECT_TRUE(text.empty()) << c.name;
        }
    }
    // A part pasted twice as it was is taken once.
    std::string again;
    // Only the begin line of each part gets "> ", and parts end with a lone LF. Part 2 follows
    // itself unchanged.
    for (std::size_t i = 0; i < m; ++i) again += "> " + parts[i] + "\n" + (i == 1 ? "> " + parts[1] + "\n" : "");
    std::string text;
    EXPECT_TRUE(Decrypt(again, kStreamPieceSize, text).ok);
}

TEST_F(PartedBlocks, DamageInAPartNamesTheLineAsPasted) {
    const std::string letter = Letters(3000, 7);
    const std::vector<std::string> parts = Split(Encrypt(letter), 900);
    ASSERT_GE(parts.size(), 3u);
    for (std::size_t damaged = 0; damaged < parts.size(); ++damaged) {
        std::vector<std::size_t> order(parts.size());
        // Parts are pasted last first.
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
        std::string pasted = Paste(parts, order);
        // A character no block holds, on the last Base64 line of the part
        // (past the message's head, whose damage is told otherwise).
        const std::size_t partAt = pasted.find("-part-" + std::to_string(damaged + 1) + "/");
        const std::size_t endAt = pasted.find("\r\n\r\n--End Kalmo Mail--", partAt);
        // `endAt` is the CR LF ending the part's last Base64 line. Searching back from just before
        // it finds the CR LF before that line, so `at` is where that line starts.
        const std::size_t at = pasted.rfind("\r\n", endAt - 1) + 2;
        pasted[at + 1] = '*';
        // One more than the LFs before `at`, so chat lines and earlier parts count toward the line
        // number as pasted.
        const std::size_t line = static_cast<std::size_t>(std::count(pasted.begin(), pasted.begin() + at, '\n')) + 1;
        for (std::size_t piece : {std::size_t{13}, kStreamPieceSize}) {
            std::string text;
            const DecryptOutcome outcome = Decrypt(pasted, piece, text);
            // A run may never report a full, clean decryption; only failing runs have their detail
            // checked.
            EXPECT_FALSE(outcome.ok && text == letter && !outcome.textAfterEnd) << damaged;
            if (outcome.ok) continue;
            EXPECT_EQ(outcome.detail, RoadDetail::ForeignLine) << damaged;
            EXPECT_EQ(outcome.detailLine, line) << damaged;
        }
    }
}

// A begin line whose tag does not read as a part's is no part: first in the
// text it is read as a whole block, which fails and says so, never without a
// word; among the parts it is passed over.
TEST_F(PartedBlocks, BadTagsAreNoParts) {
    const std::string letter = Letters(3000, 11);
    const std::vector<std::string> parts = Split(Encrypt(letter), 900);
    // The id is the kPartIdChars characters just before the closing "--" of part 1's begin line.
    const std::string id = parts[0].substr(parts[0].find("--\r\n") - kPartIdChars, kPartIdChars);
    const std::string m = std::to_string(parts.size());
    // Each tag is meant not to read as a part's: number 0, a number past the count, count 0, a
    // twenty-digit count, a letter for the number, an id one too long, too short or with a
    // trailing space, and a count of one.
    const std::string tags[] = {"0/" + m + "-" + id,
                                m + "1/" + m + "-" + id,
                                "1/0-" + id,
                                "1/99999999999999999999-" + id,
                                "x/" + m + "-" + id,
                                "1/" + m + "-" + id + "A",
                                "1/" + m + "-" + id.substr(1),
                                "1/" + m + "-" + id + " ",
                                "1/1-" + id};
    for (const std::string& tag : tags) {
        std::string bad = parts[0];
        // Swaps part 1's begin line, up to but not including its CR LF, for one carrying the bad
        // tag.
        bad.replace(0, bad.find("--\r\n") + 2, "--Begin Kalmo 1.1-part-" + tag + "--");
        std::string first = bad + "\r\n";
        // `first` leads with the bad part, while `among` puts it after the real part 1.
        std::string among = parts[0] + "\r\n" + bad + "\r\n";
        for (std::size_t n = 1; n < parts.size(); ++n) {
            first += parts[n] + "\r\n";
            among += parts[n] + "\r\n";
        }
        std::string text;
        const DecryptOutcome failed = Decrypt(first, 13, text);
        EXPECT_FALSE(failed.ok) << tag;
        EXPECT_TRUE(text.empty()) << tag;
        // A failure must carry a message text or a detail.
        EXPECT_FALSE(DecryptMessageText(failed).empty() && failed.detail == RoadDetail::None) << tag;
        const DecryptOutcome passed = Decrypt(among, 13, text);
        EXPECT_TRUE(passed.ok && !passed.textAfterEnd) << tag;
        EXPECT_TRUE(text == letter) << tag;
    }
}

TEST_F(PartedBlocks, AWholeBlockFirstIsReadAsEver) {
    const std::string letter = Letters(500, 8);
    const std::string block = Encrypt(letter);
    const std::vector<std::string> parts = Split(Encrypt(Letters(3000, 9)), 900);
    std::string text;
    // A whole block ahead of parts is decrypted by itself, and the parts after it do not matter.
    EXPECT_TRUE(Decrypt(block + "\r\n" + parts[0] + "\r\n" + parts[1], 13, text).ok);
    EXPECT_TRUE(text == letter);
    // A part after much text is still found.
    const std::string far = std::string(kPartLookAhead / 2, 'x') + "\n" + parts[1] + "\n" + parts[0];
    const DecryptOutcome outcome = Decrypt(far, kStreamPieceSize, text);
    EXPECT_EQ(outcome.message, RoadMessage::PartsMissing);
}

TEST_F(PartedBlocks, InputBeyondTheCapIsRefused) {
    const std::vector<std::string> parts = Split(Encrypt(Letters(3000, 10)), 900);
    std::string pasted = parts[0] + "\r\n";
    // The spaces alone reach kMaxPartedInput, so the input exceeds it by part 1 and its CR LF.
    pasted.append(kMaxPartedInput, ' ');
    std::string text;
    const DecryptOutcome outcome = Decrypt(pasted, kStreamPieceSize, text);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(DecryptMessageText(outcome), kMsgPartsTooLarge);
}

// Runs of three or more become "a to b", and a run of two stays as two items. At most eight items
// are shown; the rest are counted as parts, so 17 to 20 left over reads "4 more".
TEST(PartMessages, MissingPartsAreListedShortly) {
    const struct {
        std::vector<std::size_t> missing;
        std::size_t count;
        const char* told;
    } cases[] = {
        {{3}, 3, "Part 3 of 3 is missing: paste every part of the message."},
        {{1, 2}, 3, "Parts 1 and 2 of 3 are missing: paste every part of the message."},
        {{2, 4, 5, 6, 7, 9}, 10, "Parts 2, 4 to 7 and 9 of 10 are missing: paste every part of the message."},
        {{1, 2, 3, 5, 6}, 6, "Parts 1 to 3, 5 and 6 of 6 are missing: paste every part of the message."},
        {{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21},
         21,
         "Parts 1, 3, 5, 7, 9, 11, 13, 15 and 3 more of 21 are missing: paste every part of the message."},
        {{1, 3, 5, 7, 9, 11, 13, 15, 16, 17, 18, 19},
         999,
         "Parts 1, 3, 5, 7, 9, 11, 13 and 15 to 19 of 999 are missing: paste every part of the message."},
        {{1, 3, 5, 7, 9, 11, 13, 15, 17, 18, 19, 20},
         999,
         "Parts 1, 3, 5, 7, 9, 11, 13, 15 and 4 more of 999 are missing: paste every part of the message."},
    };
    for (const auto& c : cases) {
        DecryptOutcome outcome;
        outcome.message = RoadMessage::PartsMissing;
        outcome.missingParts = c.missing;
        outcome.partCount = c.count;
        EXPECT_EQ(DecryptMessageText(outcome), c.told);
    }
}

TEST(PartMessages, SplitRefusalsNameTheSizes) {
    // The size named is kMinPartChars, not the 20 asked for, while TooManyParts names the 200
    // asked for and the 999-part limit.
    EXPECT_EQ(SplitFaultText(SplitFault::PartTooSmall, 20), "No parts were made: parts must be at least " +
                                                                std::to_string(kMinPartChars) +
                                                                " characters long, to hold their begin and end lines.");
    EXPECT_EQ(SplitFaultText(SplitFault::TooManyParts, 200),
              "No parts were made: the message would need more than 999 parts of 200 characters; choose longer "
              "parts.");
    EXPECT_EQ(SplitFaultText(SplitFault::None, 200), "");
}

}  // namespace
}  // namespace kalmo
