// The commands read and write in pieces: for the same generator state and
// filler the armour is the same bytes, and for the same pasted text the
// decrypt outcome and message text are the same, however the input is cut
// into reads (against a reader that gives all it is asked for).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/ArmouredBlock.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "support/Base64Text.h"
#include "support/CraftedMessage.h"
#include "support/IsaacPeer.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using test::CutReader;
using test::Into;
using test::LoadKeys;
using test::Reads;
using test::SeedForTest;

std::string Prose(std::size_t n, std::uint32_t seed = 5) {
    static const char* words[] = {"streams", "carry", "the",   "letter", "in",    "pieces,", "and",  "each", "piece",
                                  "keeps",   "its",   "place", "--End",  "Kalmo", "Mail",    "\r\n", "\n",   "\r"};
    return test::Words(n, seed, words);
}

std::vector<std::uint32_t> State(const CIsaac& g) { return CIsaacTestPeer::ResultWords(g); }

// The message bytes after the preamble's entries, and the entries' heads
// ("[256:alice@example.com]") with their payloads left out.
std::string SplitPreamble(const std::string& message, std::vector<std::string>& heads) {
    std::size_t at = 0;
    while (at < message.size() && message[at] == '[') {
        const std::size_t close = message.find(']', at);
        if (close == std::string::npos) break;
        heads.push_back(message.substr(at, close + 1 - at));
        at = close + 1 + static_cast<std::size_t>(std::atoi(message.c_str() + at + 1));
    }
    return message.substr(std::min(at, message.size()));
}

// Two runs from the same generator state agree on everything but what the
// system leaves to chance outside that generator: the RSA-OAEP padding of
// each wrapped session block, and the fill bytes of the last 16-byte block
// (drawn from a clock-seeded generator; no reader looks at them). So: the
// same armour layout and length, the same entries, and every body byte before
// the last block the same.
void ExpectSameArmour(const std::string& whole, const std::string& streamed) {
    ASSERT_EQ(streamed.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const bool breakWhole = whole[i] == '\r' || whole[i] == '\n';
        const bool breakStreamed = streamed[i] == '\r' || streamed[i] == '\n';
        ASSERT_EQ(breakWhole, breakStreamed) << "line layout differs at " << i;
    }
    EXPECT_EQ(whole.substr(0, 21), streamed.substr(0, 21));
    EXPECT_EQ(whole.substr(whole.size() - 20), streamed.substr(streamed.size() - 20));
    std::vector<std::string> headsWhole, headsStreamed;
    const std::string a = SplitPreamble(BytesOf(ArmouredBody(whole)), headsWhole);
    const std::string b = SplitPreamble(BytesOf(ArmouredBody(streamed)), headsStreamed);
    EXPECT_EQ(headsWhole, headsStreamed);
    EXPECT_FALSE(headsWhole.empty());
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 16u);
    EXPECT_TRUE(a.compare(0, a.size() - 16, b, 0, b.size() - 16) == 0) << "message bodies differ";
}

class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        LoadKeys(chain, {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa",
                         "carol@example.net#.pubrsa"});
        SeedForTest(global);
    }

    std::string Encrypt(const std::string& subject, const std::string& text,
                        std::vector<std::string> to = {"alice@example.com"}) {
        const TextEncryptOutcome enc = EncryptText(chain, global, TextRequest{std::move(to), subject, text, {}});
        EXPECT_TRUE(enc.ok) << enc.userMessage;
        return enc.armour;
    }

    Keychain chain;
    CIsaac global;
};

// ---- encrypt ------------------------------------------------------------------

struct EncryptRow {
    std::size_t cleartext;  // bytes of the joined cleartext, head included
    std::size_t piece;      // the reader's largest read
};

class StreamEncrypt : public Stream, public ::testing::WithParamInterface<EncryptRow> {};

TEST_P(StreamEncrypt, SameBytesAsTheWholeTextRoad) {
    const EncryptRow row = GetParam();
    const std::uint32_t fillerSeed = 1234;
    const std::string subject = "Quarterly letter";
    // No ticks: the stir scatters at clock-chosen places, which would part
    // the two generators; EncryptStirsAfterTheKeysAreDrawn covers the stir.
    const std::vector<std::uint32_t> ticks;
    const std::string head = BuildCleartext(MakeFiller(fillerSeed), subject, "");
    ASSERT_GT(row.cleartext, head.size());
    const std::string text = Prose(row.cleartext - head.size(), static_cast<std::uint32_t>(row.cleartext));

    CIsaac wholeGenerator, streamGenerator;
    SeedForTest(wholeGenerator, 9);
    SeedForTest(streamGenerator, 9);
    const TextEncryptOutcome whole =
        EncryptCleartext(chain, wholeGenerator, {"alice@example.com", "bob@example.org"}, head, text, ticks);
    ASSERT_TRUE(whole.ok) << whole.userMessage;

    CutReader reader(text, row.piece);
    std::string armour;
    const EncryptOutcome streamed =
        EncryptStream(chain, streamGenerator, {{"alice@example.com", "bob@example.org"}, subject, ticks, fillerSeed},
                      Reads(reader), Into(armour));
    ASSERT_TRUE(streamed.ok) << UserMessage(streamed);
    EXPECT_EQ(streamed.fault, StreamFault::None);
    ExpectSameArmour(whole.armour, armour);
    // The same draws and the same stir, in the same order.
    EXPECT_EQ(State(wholeGenerator), State(streamGenerator));

    const TextDecryptOutcome dec = DecryptText(chain, global, armour);
    ASSERT_TRUE(dec.ok) << dec.userMessage;
    EXPECT_EQ(dec.subject, subject);
    EXPECT_EQ(dec.body, text);
}

// Cleartext lengths around the 4096-byte chunk borders (the head alone is
// about 30 bytes plus the filler), and a few MiB; reads of one byte, of odd
// sizes, of a chunk, and of the road's own piece.
INSTANTIATE_TEST_SUITE_P(Sizes, StreamEncrypt,
                         ::testing::Values(EncryptRow{600, 1}, EncryptRow{4095, 1}, EncryptRow{4096, 1},
                                           EncryptRow{4097, 1}, EncryptRow{4096, 4096}, EncryptRow{4097, 4096},
                                           EncryptRow{8192, 7}, EncryptRow{8193, 4097}, EncryptRow{12289, 65536},
                                           EncryptRow{(3u << 20) + 5, 65536}, EncryptRow{(3u << 20) + 5, 1},
                                           EncryptRow{(2u << 20), 4095}),
                         [](const auto& info) {
                             return std::to_string(info.param.cleartext) + "_by_" + std::to_string(info.param.piece);
                         });

TEST_F(Stream, EncryptSmallestTextsMatch) {
    // A one-byte text, and a head with a filler that puts the cleartext just
    // over one chunk with a long subject.
    for (const auto& [subject, text] :
         {std::pair<std::string, std::string>{"", "x"}, {std::string(4000, 's'), "tail"}}) {
        for (std::uint32_t fillerSeed : {1u, 2u, 3u}) {
            CIsaac a, b;
            SeedForTest(a, 3);
            SeedForTest(b, 3);
            const TextEncryptOutcome whole = EncryptCleartext(
                chain, a, {"alice@example.com"}, BuildCleartext(MakeFiller(fillerSeed), subject, ""), text, {});
            CutReader reader(text, 1);
            std::string armour;
            const EncryptOutcome streamed =
                EncryptStream(chain, b, {{"alice@example.com"}, subject, {}, fillerSeed}, Reads(reader), Into(armour));
            ASSERT_TRUE(whole.ok && streamed.ok);
            ExpectSameArmour(whole.armour, armour);
        }
    }
}

TEST_F(Stream, EncryptStirsAfterTheKeysAreDrawn) {
    CIsaac plain, stirred;
    SeedForTest(plain, 5);
    SeedForTest(stirred, 5);
    std::string a, b;
    CutReader readerA("text", 2), readerB("text", 2);
    ASSERT_TRUE(EncryptStream(chain, plain, {{"alice@example.com"}, "", {}, 7}, Reads(readerA), Into(a)).ok);
    // The front end is told once the generator has given all it will, so
    // that it can save the generator while the text is still being worked.
    int told = 0;
    auto atDone = State(stirred);
    const auto done = [&] { ++told, atDone = State(stirred); };
    const std::string longText = Prose(200000);
    CutReader longReader(longText, 4096);
    std::string c;
    ASSERT_TRUE(
        EncryptStream(chain, stirred, {{"alice@example.com"}, "", {100, 200}, 7, done}, Reads(readerB), Into(b)).ok);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(atDone, State(stirred));
    ASSERT_TRUE(
        EncryptStream(chain, stirred, {{"alice@example.com"}, "", {3}, 7, done}, Reads(longReader), Into(c)).ok);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(atDone, State(stirred));
    ExpectSameArmour(a, b);
    EXPECT_NE(State(plain), State(stirred));
}

TEST_F(Stream, EncryptRefusesAsTheWholeTextRoadBeforeDrawingOrWriting) {
    Keychain privateOnly;
    LoadKeys(privateOnly, {"carol@example.net#.privrsa"});
    struct Row {
        const char* name;
        Keychain* keys;
        std::vector<std::string> to;
        std::string subject;
        std::string text;
    };
    const Row rows[] = {
        {"EmptyText", &chain, {"alice@example.com"}, "s", ""},
        {"SubjectWithLineBreak", &chain, {"alice@example.com"}, " one\ntwo ", "text"},
        {"NoPublicKey", &privateOnly, {"carol@example.net"}, "s", "text"},
        {"NoAddresses", &chain, {}, "s", "text"},
        {"NobodyHasAKey", &chain, {"nobody@nowhere.invalid"}, "s", "text"},
    };
    for (const Row& row : rows) {
        CIsaac a, b;
        SeedForTest(a);
        SeedForTest(b);
        const TextEncryptOutcome whole = EncryptText(*row.keys, a, TextRequest{row.to, row.subject, row.text, {1}});
        CutReader reader(row.text, 3);
        std::string armour;
        bool told = false;
        const EncryptOutcome streamed = EncryptStream(*row.keys, b, {row.to, row.subject, {1}, 0, [&] { told = true; }},
                                                      Reads(reader), Into(armour));
        EXPECT_FALSE(streamed.ok) << row.name;
        EXPECT_FALSE(told) << row.name;
        EXPECT_EQ(streamed.message, whole.message) << row.name;
        EXPECT_TRUE(armour.empty()) << row.name;
        EXPECT_EQ(State(a), State(b)) << row.name;
    }
}

TEST_F(Stream, EncryptReportsReadAndWriteFaults) {
    // Long enough that the text read ahead of the writer (the compressing
    // tasks in flight) is a small part of it.
    const std::string text = Prose(4 << 20);
    {
        CutReader reader(text, 4096, {}, 100000);
        std::string armour;
        const EncryptOutcome out =
            EncryptStream(chain, global, {{"alice@example.com"}, "", {}, 0}, Reads(reader), Into(armour));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.fault, StreamFault::Read);
        EXPECT_EQ(out.message, RoadMessage::None);
    }
    {
        CutReader reader(text, 4096);
        std::string armour;
        const EncryptOutcome out =
            EncryptStream(chain, global, {{"alice@example.com"}, "", {}, 0}, Reads(reader), Into(armour, 50000));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.fault, StreamFault::Write);
        // It stops at the failed write rather than reading on to the end.
        EXPECT_LT(reader.at, text.size());
    }
}

// ---- decrypt ------------------------------------------------------------------

std::string Flat(std::string_view armour) {
    std::string flat;
    for (char c : ArmouredBody(armour)) {
        if (c != '\r' && c != '\n') flat += c;
    }
    return flat;
}

// A block whose body (from the LF of the begin line to the end line) is
// exactly `length` characters: the Base64 text, then LFs to fill.
std::string BodyOfLength(const std::string& flat, std::size_t length) {
    return "--Begin Kalmo 1.1--\r\n" + flat + std::string(length - 1 - flat.size(), '\n') + "--End Kalmo Mail--";
}

// Compares the streamed run with DecryptText on the same text for every read
// size given; the text written must be the whole road's body when ok.
void ExpectSameDecrypt(Keychain& chain, CIsaac& global, const std::string& name, const std::string& pasted,
                       std::initializer_list<std::size_t> pieces) {
    const TextDecryptOutcome whole = DecryptText(chain, global, pasted);
    for (std::size_t piece : pieces) {
        CutReader reader(pasted, piece);
        std::string body;
        const DecryptOutcome streamed = DecryptStream(chain, global, Reads(reader), Into(body));
        const std::string where = name + " by " + std::to_string(piece);
        EXPECT_EQ(streamed.ok, whole.ok) << where << ": " << whole.userMessage;
        EXPECT_EQ(streamed.foundBlock, whole.foundBlock) << where;
        EXPECT_EQ(UserMessage(streamed), whole.userMessage) << where;
        EXPECT_EQ(RoadDetailText(streamed.detail, streamed.detailLine), whole.detailText) << where;
        EXPECT_EQ(streamed.fault, StreamFault::None) << where;
        if (whole.ok) {
            EXPECT_EQ(streamed.subject, whole.subject) << where;
            EXPECT_EQ(streamed.hasSubject, whole.hasSubject) << where;
            EXPECT_EQ(body, whole.body) << where;
        }
    }
}

TEST_F(Stream, DecryptMatchesTheWholeTextRoad) {
    const std::string text = Prose(9000, 2);
    const std::string first = Encrypt("First", text);
    const std::string second = Encrypt("Second", "other");
    const std::string forOthers = Encrypt("x", Prose(20000), {"bob@example.org", "carol@example.net"});
    const std::string small = Encrypt("", "a few words");
    std::string damaged = Encrypt("s", Prose(30000, 4));
    damaged[damaged.size() - 200] = damaged[damaged.size() - 200] == 'A' ? 'B' : 'A';
    const std::string mail = "From: Bob <bob@example.org>\r\nSubject: hi\r\n\r\nHello,\r\n\r\n";
    const std::string sig = "\r\n-- \r\nBob\r\n";
    std::string lfOnly;
    for (char c : first) {
        if (c != '\r') lfOnly += c;
    }

    const std::pair<const char*, std::string> rows[] = {
        {"Alone", first},
        {"InsideMail", mail + first + sig},
        {"LfOnly", lfOnly},
        {"FirstOfTwo", first + "\r\n" + second},
        {"NoSubject", small},
        {"MarkerLookalikesBefore",
         "--Begin Kalm --Begin Kalmo--Begin Kalmo 9.9 extra\r\n" + Flat(first) + "\r\n--End Kalmo Mail--"},
        {"EndLineLookalikeInBody", "--Begin Kalmo 1.1--\r\n" + Flat(first) + "--End Kalmo Mai\r\n--End Kalmo Mail--"},
        {"ForOthers", forOthers},
        {"Damaged", damaged},
        {"Quoted", "> " + first},
        {"NoBlankAfterMarker", "--Begin Kalmo1.1--" + first.substr(19)},
        {"NoEndLine", first.substr(0, first.size() - 1)},
        {"NoLineEndAfterMarker", "text --Begin Kalmo 1.1--"},
        {"NoBlock", "plain words only"},
        {"Empty", ""},
        // A message cut short must fail on the final chunk, also when that
        // chunk holds nothing but line ends.
        {"CutShort", "--Begin Kalmo 1.1--\r\n" + Flat(first).substr(0, 2000) + "\r\n--End Kalmo Mail--"},
        {"CutShortBody8192", BodyOfLength(Flat(first).substr(0, 2000), 8192)},
        {"Body4095", BodyOfLength(Flat(first), 4095 + 4096)},
        {"Body8192", BodyOfLength(Flat(first), 8192)},
        {"Body8193", BodyOfLength(Flat(first), 8193)},
        {"BodyOfSmall4096", BodyOfLength(Flat(small), 4096)},
        {"BodyOfSmall4097", BodyOfLength(Flat(small), 4097)},
    };
    for (const auto& [name, pasted] : rows) {
        ExpectSameDecrypt(chain, global, name, pasted, {1, 13, 14, 4096, 65536});
    }
}

// One read boundary anywhere in a short mail: before, inside and after the
// markers, between CR and LF, inside a Base64 group.
TEST_F(Stream, DecryptWithTheInputCutAnywhere) {
    const std::string pasted = "Hi,\r\n\r\n" + Encrypt("Cut", "short letter\r\n") + "\r\n-- \r\n";
    for (std::size_t cut = 0; cut <= pasted.size(); ++cut) {
        CutReader reader(pasted, 65536, {cut});
        std::string body;
        const DecryptOutcome out = DecryptStream(chain, global, Reads(reader), Into(body));
        ASSERT_TRUE(out.ok) << "cut at " << cut;
        EXPECT_EQ(out.subject, "Cut");
        EXPECT_EQ(body, "short letter\r\n");
    }
}

TEST_F(Stream, DecryptStopsReadingAtTheEndLine) {
    const std::string block = Encrypt("s", Prose(50000, 3));
    // Whatever follows the block is never asked for: a pipe behind it may
    // still be open.
    const std::string pasted = block + "\r\nafter the block";
    for (std::size_t piece : {std::size_t{1}, std::size_t{100}}) {
        CutReader reader(pasted, piece, {block.size()}, block.size());
        std::string body;
        const DecryptOutcome out = DecryptStream(chain, global, Reads(reader), Into(body));
        EXPECT_TRUE(out.ok) << piece;
        EXPECT_EQ(out.fault, StreamFault::None);
        EXPECT_EQ(body, Prose(50000, 3));
    }
}

// An entry that never completes (a length far beyond any key, or no "]")
// keeps the engine waiting for the rest of the input; the streamed run gives
// up past any real preamble's size instead of holding everything, and tells
// the same as the whole-text road.
TEST_F(Stream, DecryptOfAnEndlessPreambleEntryEndsAsTheWholeTextRoad) {
    const std::string filler(18u << 20, '\x5a');
    for (const std::string head : {"[2000000000:alice@example.com]", "[256:alice@example.com"}) {
        const std::string pasted = "--Begin Kalmo 1.1--\r\n" + Base64Of(head + filler) + "\r\n--End Kalmo Mail--";
        const TextDecryptOutcome whole = DecryptText(chain, global, pasted);
        CutReader reader(pasted, 65536);
        std::string body;
        const DecryptOutcome streamed = DecryptStream(chain, global, Reads(reader), Into(body));
        EXPECT_FALSE(streamed.ok) << head;
        EXPECT_EQ(streamed.ok, whole.ok) << head;
        EXPECT_EQ(streamed.foundBlock, whole.foundBlock) << head;
        EXPECT_EQ(streamed.message, RoadMessage::None) << head;
        EXPECT_EQ(streamed.message, whole.message) << head;
        EXPECT_TRUE(body.empty());
    }
}

TEST_F(Stream, DecryptFaultsAndWhatIsWrittenBeforeAFailure) {
    // Long enough that text goes out while the input is still coming: the
    // inflating thread gets the body in hand-overs of 256 KiB.
    const std::string text = Prose(3000000, 6);
    const std::string block = Encrypt("s", text);

    CutReader failingReader(block, 4096, {}, block.size() / 2);
    std::string body;
    DecryptOutcome out = DecryptStream(chain, global, Reads(failingReader), Into(body));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.fault, StreamFault::Read);

    CutReader reader(block, 65536);
    body.clear();
    out = DecryptStream(chain, global, Reads(reader), Into(body, 100000));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.fault, StreamFault::Write);
    EXPECT_LT(reader.at, block.size());

    // Damage near the end is found only after most of the text went out: the
    // outcome says so, and the front end must not keep what was written.
    std::string damaged = block;
    damaged[damaged.size() - 100] = damaged[damaged.size() - 100] == 'A' ? 'B' : 'A';
    CutReader damagedReader(damaged, 65536);
    body.clear();
    out = DecryptStream(chain, global, Reads(damagedReader), Into(body));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, RoadMessage::DecryptionError);
    EXPECT_GT(body.size(), 0u);
    EXPECT_LT(body.size(), text.size());
    EXPECT_EQ(body, text.substr(0, body.size()));
}

// A crafted message whose few hundred KB of armour hold hundreds of MiB of
// text: the road holds a few pieces of it at a time, and a writer that
// refuses ends the run before most of the block is even read.
TEST_F(Stream, DecryptOfABombStaysFlatAndStopsWithTheWriter) {
    const KeyRecord* alice = chain.FindPublicKey("alice@example.com");
    ASSERT_NE(alice, nullptr);
    auto bomb = [alice](std::uint64_t letters) {
        return test::Armoured(test::MessageWithBody(alice->key.get(), "alice@example.com",
                                                    test::BombStream(test::kCraftedHead, 'w', letters)));
    };
    const std::string block = bomb(std::uint64_t{256} << 20);
    ASSERT_LT(block.size(), std::size_t{1} << 20);
    CutReader reader(block, 65536);
    test::BombTally tally('w');
    const StreamWriter count = [&tally](std::string_view bytes) { return tally.Take(bytes); };
    DecryptOutcome out = DecryptStream(chain, global, Reads(reader), count);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.subject, "Bomb");
    EXPECT_EQ(tally.total, std::uint64_t{256} << 20);
    EXPECT_TRUE(tally.sameLetter);
    EXPECT_LE(tally.largest, 2 * kStreamPieceSize);
    EXPECT_LT(tally.HeapGrowth(), std::size_t{16} << 20);

    const std::string big = bomb(std::uint64_t{1} << 30);
    CutReader bigReader(big, 65536);
    int writes = 0;
    const StreamWriter refuse = [&writes](std::string_view) {
        ++writes;
        return false;
    };
    out = DecryptStream(chain, global, Reads(bigReader), refuse);
    EXPECT_EQ(out.fault, StreamFault::Write);
    EXPECT_EQ(writes, 1);
    EXPECT_LT(bigReader.at, big.size() / 2);
}

}  // namespace
}  // namespace kalmo
