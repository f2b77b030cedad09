// The decrypting state machine: bytes cut anywhere, the per-call status and
// info texts, refused entries, pass-through without a key, and damaged or
// truncated bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "CipherTestSupport.h"
#include "support/CraftedMessage.h"

namespace kalmo {
namespace {

using test::DecryptCall;
using test::DecryptInRuns;
using test::Entry;
using test::JoinedText;
using test::ParsedMessage;
using test::ParseMessage;
using test::Recipients;

// The address whose private key is the only one held by carolKeys, so messages encrypted to it
// decrypt with that keychain.
constexpr const char* kCarol = "carol@example.net";

class Decrypting : public testing::Test {
protected:
    // Runs once for the whole suite: the writer holds the public keys of both recipients, and each
    // reader keychain holds just one private key. Generator seed 3 makes the messages the same on
    // every run; toCarol is written in 1000-byte pieces, toBobAndCarol in default pieces.
    static void SetUpTestSuite() {
        // The unique_ptr is released so the static raw pointer outlives every test;
        // TearDownTestSuite deletes it.
        publicKeys = test::LoadFixtureKeys({"carol@example.net#.pubrsa", "bob@example.org#.pubrsa"}).release();
        carolKeys = test::LoadFixtureKeys({"carol@example.net#.privrsa"}).release();
        bobKeys = test::LoadFixtureKeys({"bob@example.org#.privrsa"}).release();
        auto gen = test::SeededGenerator(3);
        KalmoCipher writer;
        writer.SetGenerator(gen.get());
        writer.SetKeychain(publicKeys);
        text = new std::string();
        for (int i = 0; i < 400; ++i)
            *text += "Message line " + std::to_string(i * 37 % 101) + ", with some words.\r\n";
        toCarol = new std::string(test::EncryptMessage(writer, Recipients({kCarol}), *text, 1000));
        // Bob is listed first, and EntriesReportedPerRecipient relies on his entry coming before
        // carol's.
        toBobAndCarol = new std::string(test::EncryptMessage(writer, Recipients({"bob@example.org", kCarol}), *text));
    }
    // Frees exactly what SetUpTestSuite allocated; deleting a null pointer is harmless if setup
    // stopped early.
    static void TearDownTestSuite() {
        for (Keychain* k : {publicKeys, carolKeys, bobKeys}) delete k;
        delete text;
        delete toCarol;
        delete toBobAndCarol;
    }

    // Points the per-test reader at keys (carolKeys by default) and returns one DecryptCall per
    // run, so n cuts give n+1 calls with only the last flagged final.
    std::vector<DecryptCall> Run(const std::string& message, const std::vector<std::size_t>& cuts,
                                 Keychain* keys = carolKeys) {
        reader.SetKeychain(keys);
        return DecryptInRuns(reader, message, cuts);
    }

    static Keychain* publicKeys;
    static Keychain* carolKeys;
    static Keychain* bobKeys;
    static std::string* text;
    static std::string* toCarol;
    static std::string* toBobAndCarol;
    // One reader per test instance, so Recipients() and CutAtNul() read after Run describe the
    // last message that test ran.
    KalmoCipher reader;
};
Keychain* Decrypting::publicKeys = nullptr;
Keychain* Decrypting::carolKeys = nullptr;
Keychain* Decrypting::bobKeys = nullptr;
std::string* Decrypting::text = nullptr;
std::string* Decrypting::toCarol = nullptr;
std::string* Decrypting::toBobAndCarol = nullptr;

// Offsets step, 2*step and so on, all below size; step 3 and size 10 give 3, 6 and 9, which is
// four runs of 3, 3, 3 and 1 bytes, while step 1 gives size-1 cuts and one call per byte.
std::vector<std::size_t> Every(std::size_t step, std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = step; at < size; at += step) cuts.push_back(at);
    return cuts;
}

using test::WithoutTimings;

// ---- cutting the bytes anywhere ----

TEST_F(Decrypting, WholeMessageInOneCall) {
    const auto calls = Run(*toCarol, {});
    EXPECT_EQ(calls[0].status, CipherStatus::Ok);
    EXPECT_EQ(calls[0].text, *text);
    EXPECT_EQ(WithoutTimings(calls[0].info), "This message was encrypted to: \r\ncarol@example.net ...session key ok");
}

TEST_F(Decrypting, ByteByByteWithWaitingTexts) {
    const std::string& m = *toCarol;
    // The first ']' closes the only entry's header, and that entry's payload is 256 bytes long.
    const std::size_t close = m.find(']');
    // lastPayload is the offset of the payload's last byte and terminator the byte after it; the
    // assert guards these offsets before the per-byte checks use them.
    const std::size_t lastPayload = close + 256;
    const std::size_t terminator = lastPayload + 1;
    ASSERT_EQ(m[terminator], '\n');

    const auto calls = Run(m, Every(1, m.size()));
    ASSERT_EQ(calls.size(), m.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const DecryptCall& c = calls[i];
        SCOPED_TRACE("byte " + std::to_string(i));
        // While the header is still arriving the status is OkWaitingForPreamble with only the
        // heading as info; inside the payload it is WaitingForPreamble with the address named.
        if (i < close) {
            EXPECT_EQ(c.status, CipherStatus::OkWaitingForPreamble);
            EXPECT_EQ(c.info, kCipherInfoEncryptedTo);
        } else if (i < lastPayload) {
            EXPECT_EQ(c.status, CipherStatus::WaitingForPreamble);
            EXPECT_EQ(c.info, "This message was encrypted to: \r\ncarol@example.net ...");
        } else {
            EXPECT_EQ(c.status, CipherStatus::Ok);
        }
        if (i == lastPayload) {
            EXPECT_EQ(WithoutTimings(c.info), "This message was encrypted to: \r\ncarol@example.net ...session key ok");
        }
        // The info text belongs to the call: once the key line has been reported, the terminator
        // call shows only the heading again, and later calls show nothing.
        if (i == terminator) {
            EXPECT_EQ(c.info, kCipherInfoEncryptedTo);
        }
        if (i > terminator) {
            EXPECT_EQ(c.info, "");
        }
        // Text only ever comes with a whole body block.
        if (i <= terminator || (i - terminator) % 16 != 0) {
            EXPECT_EQ(c.text, "");
        }
    }
    EXPECT_EQ(JoinedText(calls), *text);
}

TEST_F(Decrypting, CutAtEveryPositionOfThePreamble) {
    // close+256+2 is the first body byte, so the loop cuts everywhere from offset 0, which gives
    // an empty first run, through the second body byte.
    const std::size_t preamble = toCarol->find(']') + 256 + 2;
    for (std::size_t cut = 0; cut <= preamble + 1; ++cut) {
        const auto calls = Run(*toCarol, {cut});
        EXPECT_EQ(calls[1].status, CipherStatus::Ok) << "cut " << cut;
        EXPECT_EQ(JoinedText(calls), *text) << "cut " << cut;
    }
}

TEST_F(Decrypting, RunsOfManySizesGiveTheSameText) {
    // 15, 16 and 17 straddle the 16-byte body block, so runs end just before, on and just after a
    // block border.
    for (std::size_t run : {3u, 15u, 16u, 17u, 100u, 3072u}) {
        const auto calls = Run(*toCarol, Every(run, toCarol->size()));
        EXPECT_EQ(calls.back().status, CipherStatus::Ok) << run;
        EXPECT_EQ(JoinedText(calls), *text) << run;
    }
}

TEST_F(Decrypting, RunEndingAfterAnEntryKeepsThePreambleOpen) {
    // close+257 is the terminator's offset, so the first run ends right after the payload and the
    // second run is the terminator alone.
    const std::size_t entryEnd = toCarol->find(']') + 257;
    const auto calls = Run(*toCarol, {entryEnd, entryEnd + 1});
    EXPECT_EQ(calls[0].status, CipherStatus::Ok);
    EXPECT_EQ(calls[0].text, "");
    EXPECT_EQ(calls[1].status, CipherStatus::Ok);  // the terminator alone
    EXPECT_EQ(calls[1].text, "");
    EXPECT_EQ(calls[2].text, *text);
}

TEST_F(Decrypting, NothingPending) {
    // The whole message in a non-final call, then an empty final one.
    const auto calls = Run(*toCarol, {toCarol->size()});
    EXPECT_EQ(calls[0].text, *text);
    EXPECT_EQ(calls[1].status, CipherStatus::OkNoData);
    EXPECT_EQ(calls[1].text, "");
}

// ---- which entry is ours ----

TEST_F(Decrypting, EntriesReportedPerRecipient) {
    // The first entry (bob) has no key here, the second (carol) does.
    auto calls = Run(*toBobAndCarol, {});
    EXPECT_EQ(calls[0].text, *text);
    EXPECT_EQ(WithoutTimings(calls[0].info),
              "This message was encrypted to: \r\nbob@example.org ...no key"
              "\r\ncarol@example.net ...session key ok");

    // With bob's key the first one serves and the second is passed over.
    calls = Run(*toBobAndCarol, {}, bobKeys);
    EXPECT_EQ(calls[0].text, *text);
    EXPECT_EQ(WithoutTimings(calls[0].info),
              "This message was encrypted to: \r\nbob@example.org ...session key ok"
              "\r\ncarol@example.net ...ignored");
}

// Builds messages from carol's real entry plus an extra entry, taken apart and joined again with
// ParseMessage and Bytes.
TEST_F(Decrypting, VendorOptionsAreSkipped) {
    const ParsedMessage parsed = ParseMessage(*toCarol);
    const Entry vendor{"ex:tra", "abcde"};  // a ":" in the name stays part of it

    // After our entry: the info text is replaced.
    ParsedMessage after = parsed;
    after.entries.push_back(vendor);
    auto calls = Run(after.Bytes(), {});
    EXPECT_EQ(calls[0].text, *text);
    EXPECT_EQ(calls[0].info, kCipherInfoVendorOption);

    // Before it: later entries append to the replaced text.
    ParsedMessage before = parsed;
    before.entries.insert(before.entries.begin(), vendor);
    calls = Run(before.Bytes(), {});
    EXPECT_EQ(calls[0].text, *text);
    // The vendor text stands in place of the "encrypted to" heading, and carol's key line follows
    // directly after it.
    EXPECT_EQ(WithoutTimings(calls[0].info), "Ignoring unkown vendor option\r\ncarol@example.net ...session key ok");
}

TEST_F(Decrypting, NoKeyGivesNoTextAndNamesTheRecipients) {
    Keychain none;
    // close+258 is the first body byte; cutting 20 bytes later puts a whole 16-byte block into the
    // first call, and still no text comes out.
    const std::size_t bodyStart = toCarol->find(']') + 258;
    const auto calls = Run(*toCarol, {bodyStart + 20}, &none);
    EXPECT_EQ(calls[0].status, CipherStatus::NoKey);
    EXPECT_EQ(calls[0].info, "This message was encrypted to: \r\ncarol@example.net ...no key");
    EXPECT_EQ(calls[0].text, "");
    EXPECT_EQ(calls[1].text, "");
    // Even without a key, the reader keeps the entry's address, with NoKey as the lookup outcome.
    const std::vector<MessageRecipient> recipients = reader.Recipients();
    ASSERT_EQ(recipients.size(), 1u);
    EXPECT_EQ(recipients[0].address, "carol@example.net");
    EXPECT_EQ(recipients[0].found, RecipientFound::NoKey);
}

// ---- refused entries ----

struct BadEntryCase {
    const char* name;
    std::string head;     // bytes placed before the message's own entries
    CipherStatus status;  // the first call's status
    bool consumed;        // a second call gets past it
};

// Derives from Decrypting, so every case gets the suite's keychains and messages.
class BadEntry : public Decrypting, public testing::WithParamInterface<BadEntryCase> {};

TEST_P(BadEntry, StopsWithItsText) {
    const BadEntryCase& c = GetParam();
    const std::string message = c.head + *toCarol;
    // First the bad entry alone, non-final; then the rest.
    const auto calls = Run(message, {c.head.size(), c.head.size()});
    EXPECT_EQ(calls[0].status, c.status);
    EXPECT_EQ(calls[0].text, "");
    // A consumed entry lets the reader step past it, and carol's entry still decrypts; otherwise
    // the first status repeats on every later call and no text comes out.
    if (c.consumed) {
        EXPECT_EQ(calls[2].status, CipherStatus::Ok);
        EXPECT_EQ(JoinedText(calls), *text);
    } else {
        EXPECT_EQ(calls[1].status, c.status);
        EXPECT_EQ(calls[2].status, c.status);
        EXPECT_EQ(JoinedText(calls), "");
    }
}

// For AtoiLength, " +3x" reads as 3, so the entry is named opt and has the 3-byte payload abc; for
// NoDigits the length reads as 0, so the entry has no payload.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadEntry,
    testing::Values(BadEntryCase{"NoColon", "[256carol@example.net]", CipherStatus::PreambleCorrupt, false},
                    BadEntryCase{"NegativeLength", "[-5:x@y]abcde", CipherStatus::BadRsaKeySize, false},
                    // A length that is not our key's modulus length.
                    BadEntryCase{"WrongLengthForKey", "[255:carol@example.net]" + std::string(255, 'k'),
                                 CipherStatus::BadRsaKeySize, true},
                    BadEntryCase{"DamagedPayload", "[256:carol@example.net]" + std::string(256, 'k'),
                                 CipherStatus::BadSessionKey, true},
                    // atoi reading: blanks and a sign, digits up to the first other character.
                    BadEntryCase{"AtoiLength", "[ +3x:opt]abc", CipherStatus::Ok, true},
                    BadEntryCase{"NoDigits", "[:opt]", CipherStatus::Ok, true}),
    [](const testing::TestParamInfo<BadEntryCase>& info) { return std::string(info.param.name); });

// ---- damaged and truncated bodies ----

TEST_F(Decrypting, DamagedBodyIsADecompressionError) {
    // Flipping one bit in the middle of the body gives no text at all, even though every earlier
    // block is whole.
    std::string damaged = *toCarol;
    damaged[damaged.size() / 2] ^= 0x01;
    const auto calls = Run(damaged, {});
    EXPECT_EQ(calls[0].status, CipherStatus::DecompressionError);
    EXPECT_EQ(calls[0].text, "");
}

TEST_F(Decrypting, WrongBodyKeyIsADecompressionError) {
    // Carol's entry from one message in front of another message's body.
    ParsedMessage mixed = ParseMessage(*toCarol);
    // Carol's session key decrypts correctly but does not fit this body, and the result is an
    // error rather than wrong text.
    mixed.body = ParseMessage(*toBobAndCarol).body;
    const auto calls = Run(mixed.Bytes(), {});
    EXPECT_EQ(calls[0].status, CipherStatus::DecompressionError);
    EXPECT_EQ(calls[0].text, "");
}

struct CutShortCase {
    const char* name;
    std::size_t dropped;  // bytes taken off the end
    bool emptyFinalCall;  // the rest arrives non-final, then an empty final call
};

class CutShort : public Decrypting, public testing::WithParamInterface<CutShortCase> {};

// Whether the missing bytes are whole blocks (16, 640), a block and a half (24) or part of a block
// (5), and whether the end arrives in the data call or in a separate empty final call, the
// truncated message must fail rather than yield a shorter text.
TEST_P(CutShort, IsADecompressionErrorNotAShorterText) {
    const std::string message = toCarol->substr(0, toCarol->size() - GetParam().dropped);
    const auto calls =
        Run(message, GetParam().emptyFinalCall ? std::vector<std::size_t>{message.size()} : std::vector<std::size_t>{});
    EXPECT_EQ(calls.back().status, CipherStatus::DecompressionError);
    EXPECT_EQ(calls.back().text, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CutShort,
                         testing::Values(CutShortCase{"LastBlock", 16, false}, CutShortCase{"BlockAndAHalf", 24, false},
                                         CutShortCase{"PartOfLastBlock", 5, false},
                                         CutShortCase{"LastBlockThenEmptyFinal", 16, true},
                                         CutShortCase{"PartialThenEmptyFinal", 5, true},
                                         CutShortCase{"ManyBlocksThenEmptyFinal", 16 * 40, true}),
                         [](const testing::TestParamInfo<CutShortCase>& info) { return std::string(info.param.name); });

TEST_F(Decrypting, CutInsideThePreambleWithKeyReady) {
    // Final call ends before the terminator: the key is ready, the text is not there.
    const std::size_t entryEnd = toCarol->find(']') + 257;
    // A final call that ends at the terminator's offset has the session key but no body, and that
    // is still a decompression error.
    const auto calls = Run(toCarol->substr(0, entryEnd), {});
    EXPECT_EQ(calls[0].status, CipherStatus::DecompressionError);
}

TEST_F(Decrypting, TextEndsAtANulOfEachStep) {
    auto gen = test::SeededGenerator(9);
    KalmoCipher writer;
    writer.SetGenerator(gen.get());
    writer.SetKeychain(publicKeys);
    // The 5-byte length keeps the NUL in the string; a bare literal would stop at "ab".
    const std::string message = test::EncryptMessage(writer, Recipients({kCarol}), std::string("ab\0cd", 5));
    const auto calls = Run(message, {});
    EXPECT_EQ(calls[0].status, CipherStatus::Ok);
    EXPECT_EQ(calls[0].text, "ab");
    EXPECT_TRUE(reader.CutAtNul());
    // Told per message: the next one starts clear.
    Run(*toCarol, {});
    EXPECT_FALSE(reader.CutAtNul());
}

// ---- inflating on a second thread ----

// The text up to the first failing call (what that call handed on before it
// failed included), and that call's status (the last status when none
// failed).
struct Verdict {
    std::string text;
    CipherStatus status = CipherStatus::Ok;
};

// Adds up each call's text and takes its status, stopping at the first DecompressionError; for
// example, statuses Ok, Error, Ok give the text of the first two calls and Error.
Verdict Settle(const std::vector<DecryptCall>& calls) {
    Verdict v;
    for (const DecryptCall& c : calls) {
        v.status = c.status;
        v.text += c.text;
        if (c.status == CipherStatus::DecompressionError) break;
    }
    return v;
}

TEST_F(Decrypting, SecondThreadGivesTheSameTextAndVerdict) {
    auto gen = test::SeededGenerator(9);
    KalmoCipher writer;
    writer.SetGenerator(gen.get());
    writer.SetKeychain(publicKeys);
    std::string withNuls = *text;
    // NULs at offsets 100, 1097, 2094 and on, so the text is cut at its first NUL on both readers.
    for (std::size_t at = 100; at < withNuls.size(); at += 997) withNuls[at] = '\0';
    std::string damaged = *toCarol;
    damaged[damaged.size() / 2] ^= 0x01;
    const struct {
        const char* name;
        std::string message;
        bool decrypts;
    } messages[] = {
        {"One recipient", *toCarol, true},
        {"Two recipients", *toBobAndCarol, true},
        {"NULs", test::EncryptMessage(writer, Recipients({kCarol}), withNuls), true},
        {"Damaged", damaged, false},
        {"Cut short", toCarol->substr(0, toCarol->size() - 16), false},
    };
    KalmoCipher parallel;  // one reader for every message: the setting lasts
    for (const auto& m : messages) {
        // Runs of 0: the whole message in one call; -1: the whole message,
        // then an empty final call.
        for (int run : {0, -1, 17, 100, 3072}) {
            // A hand-over of 0 here selects KalmoCipher::kInflateHandOver below; 16 and 1000 are
            // the other sizes tried.
            for (std::size_t handOver : {16u, 1000u, 0u}) {
                SCOPED_TRACE(std::string(m.name) + ", runs of " + std::to_string(run) + ", hand-over " +
                             std::to_string(handOver));
                std::vector<std::size_t> cuts;
                if (run > 0) cuts = Every(static_cast<std::size_t>(run), m.message.size());
                // For run -1 this is the only cut; for positive runs it follows the Every cuts, so
                // every non-zero run ends with an empty final call.
                if (run != 0) cuts.push_back(m.message.size());  // the final call brings nothing
                const Verdict one = Settle(Run(m.message, cuts));
                // The one parallel reader gets its keychain and thread setting again before each
                // message, since the same reader runs every message.
                parallel.SetKeychain(carolKeys);
                parallel.SetParallelDecompression(true, handOver == 0 ? KalmoCipher::kInflateHandOver : handOver);
                const auto calls = DecryptInRuns(parallel, m.message, cuts);
                const Verdict two = Settle(calls);
                EXPECT_EQ(two.status, one.status);
                // A message that decrypts must give equal text and status on both readers, and no
                // call may fail, since the last status is the verdict's.
                if (m.decrypts) {
                    EXPECT_TRUE(IsOk(one.status)) << static_cast<int>(one.status);  // Ok, or OkNoData
                    EXPECT_EQ(two.text, one.text);
                    EXPECT_EQ(calls.back().status, one.status);
                } else {
                    // For a failing message the second thread may hand on less before failing, but
                    // compare(0, n, two) is 0 only if one's text starts with all of two's, so it
                    // can never hand on text the single thread would not.
                    EXPECT_EQ(one.text.compare(0, two.text.size(), two.text), 0);
                }
            }
        }
    }
}

// ---- text in bounded pieces ----

// A message of 48 MiB of one letter: a few tens of KB of body.
const std::string& Bomb(Keychain* publicKeys) {
    // A static local is built on the first call only; later calls return the same message and
    // ignore their argument. 48 << 20 is 50,331,648 bytes of 'q'.
    static const std::string message = [publicKeys] {
        auto gen = test::SeededGenerator(5);
        KalmoCipher writer;
        writer.SetGenerator(gen.get());
        writer.SetKeychain(publicKeys);
        return test::EncryptMessage(writer, Recipients({kCarol}), std::string(std::size_t{48} << 20, 'q'));
    }();
    return message;
}

struct BoundedCase {
    const char* name;
    // true runs decompression on the second thread.
    bool aside;       // the inflating thread
    std::size_t run;  // bytes per call; 0: the whole message in one call
};

class BoundedText : public Decrypting, public testing::WithParamInterface<BoundedCase> {};

// The text must arrive whole and unchanged, in pieces of at most kTextPiece, while the heap grows
// by less than 8 << 20 (8,388,608) bytes, so the 48 MiB text is never held in one buffer.
TEST_P(BoundedText, ABombComesInBoundedPiecesWithFlatMemory) {
    const std::string& message = Bomb(publicKeys);
    reader.SetKeychain(carolKeys);
    reader.SetParallelDecompression(GetParam().aside);
    std::string info;
    ASSERT_EQ(reader.StartDecrypt(), CipherStatus::Ok);
    test::BombTally tally('q');
    const TextSink sink = [&tally](std::string_view text) { return tally.Take(text); };
    const std::size_t run = GetParam().run == 0 ? message.size() : GetParam().run;
    for (std::size_t at = 0; at < message.size(); at += run) {
        const std::size_t n = std::min(run, message.size() - at);
        const CipherStatus status =
            reader.DecryptInto(std::string_view(message).substr(at, n), at + n == message.size(), sink, info);
        ASSERT_TRUE(IsOk(status)) << static_cast<int>(status);
    }
    EXPECT_EQ(tally.total, std::size_t{48} << 20);
    EXPECT_TRUE(tally.sameLetter);
    EXPECT_LE(tally.largest, kTextPiece);
    EXPECT_LT(tally.HeapGrowth(), std::size_t{8} << 20);
    EXPECT_FALSE(reader.CutAtNul());
}

// Runs of 3072 bytes are tried on the calling thread and on the second thread; 1 << 20 is runs of
// 1 MiB.
INSTANTIATE_TEST_SUITE_P(Ways, BoundedText,
                         testing::Values(BoundedCase{"OneCall", false, 0}, BoundedCase{"HereInRuns", false, 3072},
                                         BoundedCase{"AsideInRuns", true, 3072},
                                         BoundedCase{"AsideInLongRuns", true, 1 << 20}),
                         [](const testing::TestParamInfo<BoundedCase>& info) { return std::string(info.param.name); });

// A sink that refuses ends the message at once: it is not called again, and
// every later call ends so too.
TEST_F(Decrypting, ARefusingSinkEndsTheMessage) {
    const std::string& message = Bomb(publicKeys);
    for (bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "aside" : "here");
        reader.SetKeychain(carolKeys);
        reader.SetParallelDecompression(aside);
        std::string info;
        ASSERT_EQ(reader.StartDecrypt(), CipherStatus::Ok);
        int calls = 0;
        const TextSink refuse = [&calls](std::string_view) {
            ++calls;
            return false;
        };
        std::size_t at = 0;
        CipherStatus status = CipherStatus::Ok;
        // The loop's increment has run before the TextRefused check, so at is one run past the
        // refused run and may be past the end.
        for (; at < message.size() && status != CipherStatus::TextRefused; at += 3072)
            status = reader.DecryptInto(std::string_view(message).substr(at, 3072), at + 3072 >= message.size(), refuse,
                                        info);
        EXPECT_EQ(status, CipherStatus::TextRefused);
        EXPECT_EQ(calls, 1);
        // min keeps substr inside the message; the final call with the remainder still reports
        // TextRefused without calling the sink again.
        status = reader.DecryptInto(std::string_view(message).substr(std::min(at, message.size())), true, refuse, info);
        EXPECT_EQ(status, CipherStatus::TextRefused);
        EXPECT_EQ(calls, 1);
    }
}

// ---- calling order ----

TEST(KalmoCipherDecryptOrder, NeedsKeychainAndStart) {
    KalmoCipher cipher;
    // Without a keychain both StartDecrypt and DecryptInto refuse, and no text comes out.
    EXPECT_EQ(cipher.StartDecrypt(), CipherStatus::KeychainNotLoaded);
    DecryptCall call = test::DecryptRun(cipher, "[1:a]b\n", true);
    EXPECT_EQ(call.text, "");
    EXPECT_EQ(call.status, CipherStatus::KeychainNotLoaded);

    Keychain keys;
    cipher.SetKeychain(&keys);
    // Once a keychain is set, DecryptInto runs even before StartDecrypt and ends this small
    // message with a decompression error; StartDecrypt then succeeds.
    call = test::DecryptRun(cipher, "[1:a]b\n", true);
    EXPECT_EQ(call.text, "");
    EXPECT_EQ(call.status, CipherStatus::DecompressionError);
    ASSERT_EQ(cipher.StartDecrypt(), CipherStatus::Ok);
}

}  // namespace
}  // namespace kalmo
