/*
 * Tests the window-free encrypt and decrypt commands end to end. A fixture loads Alice's private
 * key and several public keys, seeds one deterministic global generator, and each test turns text
 * into armour with EncryptText or EncryptCleartext, then feeds that armour, or an altered,
 * rewrapped or surrounded copy, to DecryptText. The tests check the round trips of subject and
 * body, the armour's line layout, cleartexts sized at the chunk borders, the cleartext layout and
 * filler, the message each refusal shows, how ticks stir the generator, how a block is found in
 * pasted text, and how damage and foreign recipients are reported. Encrypt and decrypt calls
 * within one test share the fixture's generator, so each call leaves it in a new state for the
 * next.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/MimeTokenTable.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "support/IsaacPeer.h"
#include "support/TestPaths.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using test::LoadKeys;
using test::SeedForTest;

// Alice holds her private key; Bob and the domain key are public only, so a
// message to them cannot be read here.
class Road : public ::testing::Test {
protected:
    // LoadKeys asserts that each file loads and answers Alice's passphrase prompt. Carol has only
    // her public key here, so a message to her can be encrypted but not read.
    void SetUp() override {
        LoadKeys(chain, {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa",
                         "@example.com#.pubrsa", "carol@example.net#.pubrsa"});
        // The default salt gives the same 32-byte seed in every test, so each test starts from the
        // same generator state.
        SeedForTest(global);
    }

    // Every call passes the same ticks {1, 2, 3}, so the timing that stirs the generator after
    // each encryption is the same in every test.
    TextEncryptOutcome Encrypt(std::vector<std::string> to, std::string subject, std::string text) {
        return EncryptText(chain, global, TextRequest{std::move(to), std::move(subject), std::move(text), {1, 2, 3}});
    }

    Keychain chain;
    CIsaac global;
};

// Same n and seed always give the same bytes, so a test can rebuild the expected body, as
// Prose(6000, 1) does, instead of storing it. One word ends in CR LF, so the text runs over
// several lines.
std::string Prose(std::size_t n, std::uint32_t seed = 5) {
    static const char* words[] = {"the",   "armour", "of",   "a",    "message", "travels", "through", "mail",    "and",
                                  "chat,", "while",  "keys", "stay", "home.",   "Seven",   "quiet",   "owls\r\n"};
    return test::Words(n, seed, words);
}

// ---- encrypt then decrypt --------------------------------------------------

struct RoundTripRow {
    const char* name;
    std::string subject;
    std::string text;
    // The subject decryption should report: surrounding blanks and line ends are trimmed, and
    // empty means hasSubject is false.
    std::string expectedSubject;
};

class RoadRoundTrip : public Road, public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(RoadRoundTrip, DecryptGivesSubjectAndTextBack) {
    const RoundTripRow& row = GetParam();
    const TextEncryptOutcome enc = Encrypt({"alice@example.com"}, row.subject, row.text);
    ASSERT_TRUE(enc.ok) << enc.userMessage;
    // A successful encryption tells the user nothing.
    EXPECT_TRUE(enc.userMessage.empty());

    const TextDecryptOutcome dec = DecryptText(chain, global, enc.armour);
    ASSERT_TRUE(dec.ok) << dec.userMessage;
    EXPECT_TRUE(dec.foundBlock);
    EXPECT_EQ(dec.subject, row.expectedSubject);
    // An empty subject and a missing subject are reported the same way, with hasSubject false.
    EXPECT_EQ(dec.hasSubject, !row.expectedSubject.empty());
    EXPECT_EQ(dec.body, row.text);
}

// Each row's name becomes its test name. OneMiB is 1 << 20 = 1048576 bytes and spans many chunks.
// ControlBytes puts raw high and control bytes next to text that looks like MIME tokens.
INSTANTIATE_TEST_SUITE_P(
    Messages, RoadRoundTrip,
    ::testing::Values(RoundTripRow{"WithSubject", "Lunch", "See you at noon.\r\nA.", "Lunch"},
                      RoundTripRow{"SubjectTrimmed", " \t Lunch plans \r\n", "x", "Lunch plans"},
                      RoundTripRow{"NoSubject", "", "Just text", ""},
                      RoundTripRow{"BlankText", "s", "  \r\n\r\n ", "s"},
                      RoundTripRow{"Utf8", "Grüße – 東京", "Ça va? Ωμέγα 🙂\r\nżółć", "Grüße – 東京"},
                      RoundTripRow{"OneMiB", "big", Prose(1 << 20), "big"},
                      RoundTripRow{"ControlBytes", "t",
                                   std::string("\x01\x7f\xff\x0a\x0d\x09 tokens: text/plain; 7bit"), "t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Road, ArmourLayout) {
    const TextEncryptOutcome a = Encrypt({"alice@example.com", "bob@example.org"}, "s", Prose(5000));
    ASSERT_TRUE(a.ok);
    const std::string& block = a.armour;
    // Each marker in a paragraph of its own: an empty line after the begin
    // line and before the end line.
    ASSERT_EQ(block.rfind("--Begin Kalmo 1.1--\r\n\r\n", 0), 0u);
    // The 23 bytes of the begin marker with its blank line plus the 22 bytes of the blank line and
    // end marker make 45, so the substrings taken below stay in range.
    ASSERT_GE(block.size(), 45u);
    // The end marker closes the block with no line end after it.
    EXPECT_EQ(block.substr(block.size() - 22), "\r\n\r\n--End Kalmo Mail--");

    // Full 76-character lines, each ended by CR LF; "=" only in the last line.
    const std::string body = block.substr(23, block.size() - 23 - 22);
    // Splits the Base64 on CR LF. The last line has no CR LF of its own, because the 22 end bytes
    // removed above begin with it.
    std::size_t at = 0;
    std::vector<std::string> lines;
    while (at < body.size()) {
        const std::size_t crlf = body.find("\r\n", at);
        if (crlf == std::string::npos) {
            lines.push_back(body.substr(at));
            break;
        }
        lines.push_back(body.substr(at, crlf - at));
        at = crlf + 2;
    }
    ASSERT_GE(lines.size(), 2u);
    // Every line but the last is a full 76 characters, with no '=' padding and no bare LF.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 76u) << "line " << i;
        EXPECT_EQ(lines[i].find('='), std::string::npos);
        EXPECT_EQ(lines[i].find('\n'), std::string::npos);
    }
    // The last line holds whole groups of four characters, with any '=' padding kept there.
    EXPECT_EQ(lines.back().size() % 4, 0u);
    EXPECT_LE(lines.back().size(), 76u);

    // The same request again, with the generator already advanced by the first call, must give
    // different armour.
    const TextEncryptOutcome b = Encrypt({"alice@example.com", "bob@example.org"}, "s", Prose(5000));
    ASSERT_TRUE(b.ok);
    EXPECT_NE(a.armour, b.armour);
}

// The chunk borders of the road: a cleartext of exactly one chunk, one byte
// over, and neighbours.
class RoadChunkBorder : public Road, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(RoadChunkBorder, CleartextOfExactLengthRoundTrips) {
    const std::size_t size = GetParam();
    // Heads of several lengths move the border between head and text across
    // the chunk borders; the last row puts the whole cleartext in the head.
    for (std::size_t fill : {std::size_t{0}, std::size_t{300}, std::size_t{511}}) {
        // The head is built with empty text, so its length counts only the filler, the subject and
        // the layout bytes.
        const std::string head = BuildCleartext(std::string(fill, 'f'), "subj", "");
        // The text takes up what the head leaves, so the cleartext is exactly size bytes. For size
        // 4096 and a head of h bytes, the text is 4096 − h bytes.
        const std::string text = Prose(size - head.size(), static_cast<std::uint32_t>(size + fill));
        // The second pair hands the whole cleartext over as head with empty text. Decryption must
        // still return the same subject and body.
        for (const auto& [h, t] : {std::pair<std::string, std::string>{head, text}, {head + text, ""}}) {
            const TextEncryptOutcome enc = EncryptCleartext(chain, global, {"alice@example.com"}, h, t, {});
            ASSERT_TRUE(enc.ok) << enc.userMessage;
            const TextDecryptOutcome dec = DecryptText(chain, global, enc.armour);
            ASSERT_TRUE(dec.ok);
            EXPECT_EQ(dec.subject, "subj");
            EXPECT_EQ(dec.body, text) << "size " << size << " fill " << fill;
        }
    }
}

// 4096 and 8192 sit on chunk multiples, 4095 and 4097 beside the first, and 12289 is 3 × 4096 + 1.
INSTANTIATE_TEST_SUITE_P(Sizes, RoadChunkBorder, ::testing::Values(4095, 4096, 4097, 8192, 8193, 12289));

TEST(RoadCleartext, LayoutAndFiller) {
    const std::string clear = BuildCleartext("FILL", "  Hi \t", "body\r\nmore");
    // The layout is filler, newline, a fixed byte sequence, newline, the trimmed subject, newline,
    // then the body with its CR LF kept.
    EXPECT_EQ(clear, std::string("FILL\n\x20\x01\x20\x07\x10\x22\n\x20\x08\nHi\nbody\r\nmore"));

    // Across 200 seeds the filler stays within 511 bytes and holds neither NUL nor newline; the
    // layout puts a newline right after it.
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const std::string filler = MakeFiller(seed);
        EXPECT_LE(filler.size(), 511u);
        EXPECT_EQ(filler.find('\0'), std::string::npos);
        EXPECT_EQ(filler.find('\n'), std::string::npos);
    }
}

// ---- what the user is told on encrypt --------------------------------------

TEST_F(Road, EncryptRefusals) {
    struct Row {
        const char* name;
        std::vector<std::string> to;
        std::string subject;
        std::string text;
        std::string message;
    };
    // Each row must fail with its own message and yield no armour. A list with no addresses fails
    // without any message at all.
    const Row rows[] = {
        {"EmptyText", {"alice@example.com"}, "s", "", kMsgEnterMessage},
        {"SubjectWithLineBreak", {"alice@example.com"}, "one\ntwo", "text", kMsgSubjectLineBreak},
        {"SubjectWithCr", {"alice@example.com"}, "one\rtwo", "text", kMsgSubjectLineBreak},
        {"NobodyHasAKey", {"nobody@nowhere.invalid"}, "s", "text", kMsgErrorInitializing},
        {"NoAddresses", {}, "s", "text", ""},
    };
    for (const Row& row : rows) {
        const TextEncryptOutcome out = Encrypt(row.to, row.subject, row.text);
        EXPECT_FALSE(out.ok) << row.name;
        EXPECT_EQ(out.userMessage, row.message) << row.name;
        EXPECT_TRUE(out.armour.empty()) << row.name;
    }

    // With a private key but no public key, the refusal is kMsgNoPublicKeys rather than the
    // initializing error an unknown address gets.
    Keychain privateOnly;
    LoadKeys(privateOnly, {"carol@example.net#.privrsa"});
    const TextEncryptOutcome none =
        EncryptText(privateOnly, global, TextRequest{{"carol@example.net"}, "", "text", {}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.userMessage, kMsgNoPublicKeys);
}

// The user's timing is mixed into the generator after the message's keys are
// drawn: it changes later output, and no ticks change nothing.
TEST(RoadStir, TicksStirTheGlobalGenerator) {
    // Three generators start from the same seed. a and b get identical calls without ticks and
    // must end equal; c differs only by the ticks {100, 200}.
    Keychain chain;
    LoadKeys(chain, {"carol@example.net#.pubrsa"});
    CIsaac a, b, c;
    SeedForTest(a);
    SeedForTest(b);
    SeedForTest(c);
    ASSERT_TRUE(EncryptText(chain, a, {{"carol@example.net"}, "", "x", {}}).ok);
    ASSERT_TRUE(EncryptText(chain, b, {{"carol@example.net"}, "", "x", {}}).ok);
    ASSERT_TRUE(EncryptText(chain, c, {{"carol@example.net"}, "", "x", {100, 200}}).ok);
    auto state = [](const CIsaac& g) { return CIsaacTestPeer::ResultWords(g); };
    EXPECT_EQ(state(a), state(b));
    EXPECT_NE(state(a), state(c));
}

// ---- pasted text on decrypt -------------------------------------------------

std::string Rewrap(const std::string& block, std::size_t width, const char* eol, const char* prefix = "") {
    // Drops the markers and every CR and LF, then lays the Base64 out again at the given width and
    // line end, each line with the prefix. No blank line follows the begin marker in the result.
    const std::string begin = "--Begin Kalmo 1.1--", end = "--End Kalmo Mail--";
    std::string flat;
    for (char c : block.substr(begin.size(), block.size() - begin.size() - end.size())) {
        if (c != '\r' && c != '\n') flat += c;
    }
    // For width 64 and "\n", a 200-character body becomes lines of 64, 64, 64 and 8 characters.
    std::string out = prefix + begin + eol;
    for (std::size_t i = 0; i < flat.size(); i += width) out += prefix + flat.substr(i, width) + eol;
    return out + prefix + end;
}

TEST_F(Road, PastedTextVariants) {
    const TextEncryptOutcome first = Encrypt({"alice@example.com"}, "First", Prose(6000, 1));
    const TextEncryptOutcome second = Encrypt({"alice@example.com"}, "Second", "other");
    ASSERT_TRUE(first.ok && second.ok);
    // Mail headers before the armour and a signature after it must not get in the way of finding
    // the block.
    const std::string mail = "From: Bob <bob@example.org>\r\nSubject: hi\r\n\r\nHello,\r\n\r\n";
    const std::string sig = "\r\n-- \r\nBob\r\n";

    struct Row {
        const char* name;
        std::string pasted;
        bool ok;
        bool foundBlock;
    };
    // FirstOfTwoWins must decrypt to the first block's subject and body. Quoted prefixes every
    // line with "> ". NoEndLine cuts off the 18-character end marker.
    const Row rows[] = {
        {"InsideMail", mail + first.armour + sig, true, true},
        {"Rewrapped64Lf", Rewrap(first.armour, 64, "\n"), true, true},
        {"Rewrapped200CrLf", Rewrap(first.armour, 200, "\r\n"), true, true},
        {"FirstOfTwoWins", first.armour + "\r\n" + second.armour, true, true},
        {"Quoted", Rewrap(first.armour, 76, "\n", "> "), true, true},
        {"NoBlankAfterMarker", "--Begin Kalmo1.1--" + first.armour.substr(19), false, false},
        {"NoEndLine", first.armour.substr(0, first.armour.size() - 18), false, false},
    };
    for (const Row& row : rows) {
        const TextDecryptOutcome dec = DecryptText(chain, global, row.pasted);
        EXPECT_EQ(dec.ok, row.ok) << row.name;
        EXPECT_EQ(dec.foundBlock, row.foundBlock) << row.name;
        if (row.ok) {
            EXPECT_EQ(dec.subject, "First") << row.name;
            EXPECT_EQ(dec.body, Prose(6000, 1)) << row.name;
        }
        // When no block is found, the user is shown nothing.
        if (!row.foundBlock) {
            EXPECT_TRUE(dec.userMessage.empty()) << row.name;
        }
    }
}

TEST_F(Road, DamagedCharacterIsADecryptionError) {
    const TextEncryptOutcome enc = Encrypt({"alice@example.com"}, "s", Prose(20000));
    ASSERT_TRUE(enc.ok);
    // Well past the preamble (one 256-byte entry is ~350 characters).
    for (std::size_t pos : {std::size_t{2000}, enc.armour.size() / 2, enc.armour.size() - 60}) {
        std::string damaged = enc.armour;
        char& c = damaged[pos];
        // Line ends and '=' padding are skipped, so each change falls on a Base64 data character.
        if (c == '\r' || c == '\n' || c == '=') continue;
        // Swapping to 'A' or 'B' always changes the character and keeps it valid Base64, so only
        // decryption can catch the change.
        c = (c == 'A') ? 'B' : 'A';
        const TextDecryptOutcome dec = DecryptText(chain, global, damaged);
        EXPECT_FALSE(dec.ok) << pos;
        EXPECT_EQ(dec.userMessage, kMsgDecryptionError) << pos;
    }
}

// A message for keys we do not hold: the engine's report names every
// address, also when the armour runs over several chunks.
TEST_F(Road, MessageForOthersShowsTheEnginesReport) {
    // 10 bytes give a short armour; 50000 bytes give one that runs over several chunks.
    for (std::size_t size : {std::size_t{10}, std::size_t{50000}}) {
        const TextEncryptOutcome enc = Encrypt({"bob@example.org", "carol@example.net"}, "s", Prose(size));
        ASSERT_TRUE(enc.ok);
        const TextDecryptOutcome dec = DecryptText(chain, global, enc.armour);
        EXPECT_FALSE(dec.ok);
        // The recipients come back in the order they were given to encrypt, each with no key here.
        EXPECT_EQ(dec.message, RoadMessage::RecipientReport);
        ASSERT_EQ(dec.recipients.size(), 2u);
        EXPECT_EQ(dec.recipients[0].address, "bob@example.org");
        EXPECT_EQ(dec.recipients[1].address, "carol@example.net");
        for (const MessageRecipient& r : dec.recipients) EXPECT_EQ(r.found, RecipientFound::NoKey) << r.address;
        // The report opens with a fixed sentence, then has a "...no key" entry for each address.
        EXPECT_EQ(dec.userMessage.rfind("This message was encrypted to: ", 0), 0u) << dec.userMessage;
        EXPECT_NE(dec.userMessage.find("bob@example.org ...no key"), std::string::npos) << dec.userMessage;
        EXPECT_NE(dec.userMessage.find("carol@example.net ...no key"), std::string::npos) << dec.userMessage;
        EXPECT_TRUE(dec.body.empty());
    }
}

TEST_F(Road, NothingToDecryptShowsNothing) {
    // No text, plain words, markers around nothing, and markers around words with no blank line:
    // each fails without a message.
    for (const std::string pasted : {"", "plain words", "--Begin Kalmo 1.1--\r\n\r\n--End Kalmo Mail--",
                                     "--Begin Kalmo 1.1--\r\nnot base64 at all\r\n--End Kalmo Mail--"}) {
        const TextDecryptOutcome dec = DecryptText(chain, global, pasted);
        EXPECT_FALSE(dec.ok) << pasted;
        EXPECT_TRUE(dec.userMessage.empty()) << pasted << ": " << dec.userMessage;
    }
}

// Text that reads as Base64 but holds no message head names no recipient:
// it is told as a damaged head on the line it starts, not as an empty list
// of recipients.
TEST_F(Road, TextWithoutAHeadIsToldAsDamage) {
    const TextDecryptOutcome dec = DecryptText(
        chain, global, "Hi\r\n--Begin Kalmo 1.1--\r\n\r\nnot base64 at all, but close\r\n--End Kalmo Mail--");
    EXPECT_FALSE(dec.ok);
    EXPECT_TRUE(dec.userMessage.empty()) << dec.userMessage;
    EXPECT_EQ(dec.detail, RoadDetail::ForeignLine);
    EXPECT_EQ(dec.detailLine, 4u);
    const TextDecryptOutcome words =
        DecryptText(chain, global, "--Begin Kalmo 1.1--\r\nnot base64 at all\r\n--End Kalmo Mail--");
    EXPECT_EQ(words.detail, RoadDetail::HeadLost);
    EXPECT_EQ(words.detailLine, 2u);
}

// The outcome names the message's recipients, each with what was found here
// for it: the key that opened the message, a key that stayed locked when
// asked for, no key; and an entry after the one that opened it is not tried.
TEST(RoadRecipients, EachRecipientWithWhatWasFoundForIt) {
    // The stored message is encrypted to alice and then bob. It is read in binary so its CR LF
    // line ends are kept.
    const std::string block = [] {
        std::ifstream in(test::DataDir() + "/messages/two-recipients.kalmo", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    using F = RecipientFound;
    struct Row {
        const char* name;
        std::vector<std::string> keys;    // private key files loaded unlocked
        std::vector<std::string> locked;  // kept locked, their prompt cancelled
        bool ok;
        F alice;
        F bob;
    };
    const Row rows[] = {
        {"AliceHere", {"alice@example.com#.privrsa"}, {}, true, F::KeyHere, F::NotTried},
        {"BobHere", {"bob@example.org#.privrsa"}, {}, true, F::NoKey, F::KeyHere},
        {"AliceLocked", {}, {"alice@example.com#.privrsa"}, false, F::Locked, F::NoKey},
        {"AliceLockedBobHere",
         {"bob@example.org#.privrsa"},
         {"alice@example.com#.privrsa"},
         true,
         F::Locked,
         F::KeyHere},
        {"NoKeys", {}, {}, false, F::NoKey, F::NoKey},
    };
    // Each row gets its own keychain, so keys from one row never reach the next.
    for (const Row& row : rows) {
        Keychain chain;
        // Unlocked keys load first, while the fixture's prompt still answers their passphrases.
        for (const std::string& f : row.keys) LoadKeys(chain, {f});
        // Only then is the prompt replaced with one that never gives a passphrase, so the locked
        // files below stay locked when asked.
        chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(); });
        for (const std::string& f : row.locked) ASSERT_TRUE(chain.AddLockedKeyFile(f, test::KeyDir() + f)) << f;
        CIsaac global;
        const TextDecryptOutcome out = DecryptText(chain, global, block);
        EXPECT_EQ(out.ok, row.ok) << row.name << ": " << out.userMessage;
        // Both addresses are listed in the message's order whatever keys are here. In AliceHere,
        // bob's entry is NotTried because alice's entry already opened the message.
        ASSERT_EQ(out.recipients.size(), 2u) << row.name;
        EXPECT_EQ(out.recipients[0].address, "alice@example.com") << row.name;
        EXPECT_EQ(out.recipients[0].found, row.alice) << row.name;
        EXPECT_EQ(out.recipients[1].address, "bob@example.org") << row.name;
        EXPECT_EQ(out.recipients[1].found, row.bob) << row.name;
        // Every locked file is reported once among the locked keys, even when another key opened
        // the message.
        EXPECT_EQ(out.lockedKeys.size(), row.locked.size()) << row.name;
    }
}

}  // namespace
}  // namespace kalmo
