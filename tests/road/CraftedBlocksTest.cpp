// Blocks as anyone holding a recipient's public key can make them, on the
// decrypting road: head lines of any length, more recipient entries than one
// chunk of armour holds, and text slipped into a block before its end line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/ArmouredBlock.h"
#include "cipher/CipherTexts.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "support/Base64Text.h"
#include "support/CraftedMessage.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using test::CutReader;
using test::Into;
using test::LoadKeys;
using test::Reads;
using test::SeedForTest;

class Crafted : public ::testing::Test {
protected:
    void SetUp() override {
        LoadKeys(chain, {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa"});
        SeedForTest(global);
    }

    // A block for alice around a zlib stream of our choosing.
    std::string ForAlice(const std::string& stream, const std::string& entriesBefore = {}) {
        const KeyRecord* alice = chain.FindPublicKey("alice@example.com");
        EXPECT_NE(alice, nullptr);
        return test::Armoured(entriesBefore + test::MessageWithBody(alice->key.get(), "alice@example.com", stream));
    }

    std::string Encrypt(const std::string& text) {
        const TextEncryptOutcome enc =
            EncryptText(chain, global, TextRequest{{"alice@example.com"}, "Subject", text, {}});
        EXPECT_TRUE(enc.ok) << enc.userMessage;
        return enc.armour;
    }

    Keychain chain;
    CIsaac global;
};

// ---- head lines ------------------------------------------------------------

struct HeadRow {
    const char* name;
    const char* before;  // the head lines before the long one, each with its LF
    const char* after;   // what follows the long line: its LF, the rest of the head, a text
    RoadMessage told;
};

class HeadLines : public Crafted, public ::testing::WithParamInterface<HeadRow> {};

// A head line of 1 GiB in a block of about 1.4 MB: the road stops at the cap,
// holds a few pieces at most, reads little of the block and writes nothing.
// A line of exactly the cap is taken.
TEST_P(HeadLines, ALineOverTheCapStopsTheRunAndWritesNothing) {
    const HeadRow& row = GetParam();
    const std::string bomb = ForAlice(test::BombStream(row.before, 'h', std::uint64_t{1} << 30, row.after));
    ASSERT_LT(bomb.size(), std::size_t{2} << 20);
    CutReader reader(bomb, 4096);
    test::BombTally tally('h');
    const StreamWriter count = [&tally](std::string_view bytes) { return tally.Take(bytes); };
    DecryptOutcome out = DecryptStream(chain, global, Reads(reader), count);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.fault, StreamFault::None);
    EXPECT_EQ(out.message, row.told);
    EXPECT_EQ(UserMessage(out), RoadMessageText(row.told, {}));
    EXPECT_TRUE(out.subject.empty());
    EXPECT_EQ(tally.total, 0u);
    EXPECT_LT(tally.HeapGrowth(), std::size_t{8} << 20);
    EXPECT_LT(reader.at, bomb.size() / 2);

    // The whole-text road says the same.
    const TextDecryptOutcome whole = DecryptText(chain, global, bomb);
    EXPECT_FALSE(whole.ok);
    EXPECT_EQ(whole.message, row.told);
    EXPECT_TRUE(whole.body.empty());

    // At the cap the line is taken.
    const std::string longest = ForAlice(test::BombStream(row.before, 'h', kMaxHeadLineBytes, row.after));
    const TextDecryptOutcome fits = DecryptText(chain, global, longest);
    EXPECT_TRUE(fits.ok) << fits.userMessage;
    EXPECT_EQ(fits.body, "text");
    const std::string over = ForAlice(test::BombStream(row.before, 'h', kMaxHeadLineBytes + 1, row.after));
    EXPECT_EQ(DecryptText(chain, global, over).message, row.told);
}

INSTANTIATE_TEST_SUITE_P(
    EachLine, HeadLines,
    ::testing::Values(HeadRow{"Filler", "", "\nCT\nTE\nSubject\ntext", RoadMessage::HeadLineTooLong},
                      HeadRow{"ContentType", "f\n", "\nTE\nSubject\ntext", RoadMessage::HeadLineTooLong},
                      HeadRow{"TransferEncoding", "f\nCT\n", "\nSubject\ntext", RoadMessage::HeadLineTooLong},
                      HeadRow{"Subject", "f\nCT\nTE\n", "\ntext", RoadMessage::SubjectLineTooLong}),
    [](const auto& info) { return std::string(info.param.name); });

// A subject the reader would refuse is not written either.
TEST_F(Crafted, EncryptRefusesASubjectOverTheCap) {
    for (const std::size_t size : {kMaxHeadLineBytes, kMaxHeadLineBytes + 1}) {
        std::string written;
        CutReader reader("text", 4096);
        const EncryptOutcome out =
            EncryptStream(chain, global, EncryptRequest{{"alice@example.com"}, std::string(size, 's'), {}, 1},
                          Reads(reader), Into(written));
        const bool fits = size <= kMaxHeadLineBytes;
        EXPECT_EQ(out.ok, fits) << size;
        EXPECT_EQ(out.message, fits ? RoadMessage::None : RoadMessage::SubjectTooLong);
        EXPECT_EQ(written.empty(), !fits);
        if (fits) {
            EXPECT_EQ(DecryptText(chain, global, written).subject, std::string(size, 's'));
        }
    }
}

// ---- the report of a message for others ------------------------------------

std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back("reader" + std::to_string(i) + "@example.net");
    return names;
}

// 16 recipient entries of 1 KiB each, none ours: their armour spans several
// of the road's 4 KiB chunks. The report names all 16 in order, however the
// reads are cut and wherever the chunk borders fall among the entries (the
// block's lines re-wrapped to move them).
TEST_F(Crafted, TheReportOfAMessageForOthersNamesEveryEntry) {
    const std::vector<std::string> names = Names(16);
    std::string message = test::ForeignEntries(names, 1024) + "\n";
    message += std::string(64, '\x42');
    const std::string body = Base64Of(message, true);
    std::string expected = kCipherInfoEncryptedTo;
    for (const std::string& name : names) expected += "\r\n" + name + " ...no key";

    for (const std::size_t width : {76u, 64u, 60u, 75u, 77u, 4096u}) {
        std::string block = "--Begin Kalmo 1.1--\r\n";
        for (std::size_t at = 0; at < body.size(); at += width) block += body.substr(at, width) + "\r\n";
        block += "--End Kalmo Mail--\r\n";
        for (const std::size_t piece : {1u, 4096u, 65536u}) {
            CutReader reader(block, piece);
            std::string written;
            const DecryptOutcome out = DecryptStream(chain, global, Reads(reader), Into(written));
            EXPECT_EQ(out.message, RoadMessage::RecipientReport) << width << "/" << piece;
            EXPECT_EQ(UserMessage(out), expected) << width << "/" << piece;
        }
    }
}

// ---- text after the end of the message -------------------------------------

// Whole lines of the block (body lines between its begin and end lines).
std::vector<std::string> BodyLines(const std::string& block) {
    std::vector<std::string> lines;
    const std::string_view body = ArmouredBody(block);
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find("\r\n", at);
        if (end == std::string_view::npos) end = body.size();
        if (end > at) lines.emplace_back(body.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string Block(const std::vector<std::string>& lines, const std::string& beforeEnd = {}) {
    std::string block = "--Begin Kalmo 1.1--\r\n";
    for (const std::string& line : lines) block += line + "\r\n";
    return block + beforeEnd + "--End Kalmo Mail--\r\n";
}

struct AfterEndRow {
    const char* name;
    bool altered;
    std::string (*make)(const std::vector<std::string>& lines, const std::string& otherBlock);
};

class AfterTheEnd : public Crafted, public ::testing::WithParamInterface<AfterEndRow> {};

// Whatever stands between the end of the compressed stream and the end line
// but line ends and the format's padding is told, with the text still given
// whole; the tolerant reading of quoted and re-wrapped blocks is no damage.
TEST_P(AfterTheEnd, TheTextComesWholeAndTheBlockIsToldAltered) {
    // A text whose message bytes leave "=" padding on the last line.
    std::string text = "Meet at noon by the north gate.";
    std::string block;
    for (;; text += '.') {
        block = Encrypt(text);
        if (BodyLines(block).back().back() == '=') break;
    }
    const std::string other = Encrypt("A second letter, pasted into the first.");
    const std::string pasted = GetParam().make(BodyLines(block), other);
    for (const std::size_t piece : {7u, 4096u}) {
        CutReader reader(pasted, piece);
        std::string written;
        const DecryptOutcome out = DecryptStream(chain, global, Reads(reader), Into(written));
        ASSERT_TRUE(out.ok) << UserMessage(out) << RoadDetailText(out.detail, out.detailLine);
        EXPECT_EQ(written, text);
        EXPECT_EQ(out.textAfterEnd, GetParam().altered) << piece;
    }
    EXPECT_EQ(DecryptText(chain, global, pasted).textAfterEnd, GetParam().altered);
}

// The block re-armoured with n bytes more after its message.
std::string WithBytesAfter(const std::vector<std::string>& lines, std::size_t n) {
    std::string joined;
    for (const std::string& line : lines) joined += line;
    return Block({Base64Of(BytesOf(joined) + std::string(n, '\x17'), true)});
}

std::vector<std::string> Replaced(std::vector<std::string> lines, const std::string& last) {
    lines.back() = last;
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, AfterTheEnd,
    ::testing::Values(
        AfterEndRow{"AsWritten", false, [](const auto& lines, const auto&) { return Block(lines); }},
        AfterEndRow{"QuotedWithCrAlone", false,
                    [](const auto& lines, const auto&) {
                        std::string quoted = "> --Begin Kalmo 1.1--\r";
                        for (const std::string& line : lines) quoted += "> " + line + "  \r";
                        return quoted + "> --End Kalmo Mail--\r";
                    }},
        AfterEndRow{"RewrappedWithLineFeeds", false,
                    [](const auto& lines, const auto&) {
                        std::string joined;
                        for (const std::string& line : lines) joined += line;
                        std::string block = "From: bob\n\n--Begin Kalmo 1.1--\n";
                        for (std::size_t at = 0; at < joined.size(); at += 64) block += joined.substr(at, 64) + "\n";
                        return block + "--End Kalmo Mail--\n-- \nbob\n";
                    }},
        AfterEndRow{"AttackerLine", true,
                    [](const auto& lines, const auto&) { return Block(lines, "Pay the bearer 500 pounds.\r\n"); }},
        AfterEndRow{"Base64WordsAfterThePadding", true,
                    [](const auto& lines, const auto&) { return Block(lines, "PayTheBearer\r\n"); }},
        AfterEndRow{"OneCharacterMore", true, [](const auto& lines, const auto&) { return Block(lines, "Q\r\n"); }},
        AfterEndRow{"SecondBlockInside", true,
                    [](const auto& lines, const auto& other) {
                        const std::string_view rest = other;
                        return Block(lines, std::string(rest.substr(0, rest.rfind("--End"))));
                    }},
        AfterEndRow{"WholeBlocksAfterTheStream", true,
                    [](const auto& lines, const auto&) { return WithBytesAfter(lines, 32); }},
        AfterEndRow{"BytesShortOfABlockAfterTheStream", true,
                    [](const auto& lines, const auto&) { return WithBytesAfter(lines, 5); }},
        AfterEndRow{"GroupOnThePaddedLine", true,
                    [](const auto& lines, const auto&) {
                        const std::string& last = lines.back();
                        return Block(Replaced(lines, last + "AAAA"));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalmo
