// Messages made once and kept (tests/data/messages): each decrypts, on the
// whole-text road and on the streaming road, to the subject and text stored
// beside it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/Base64Cipher.h"
#include "cipher/MessageSignature.h"
#include "road/Commands.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

// Reads stored armoured messages from the test data directory, each kept beside its expected
// subject and text, and checks that decrypting them still gives those results. Every row is
// decrypted twice: once whole with DecryptText, and once with DecryptStream fed by readers that
// hand over 1, 4096 or kStreamPieceSize bytes at a time. For each, the test compares the subject,
// the body and whether the text was cut at a NUL. Each test builds its own Keychain and seeded
// CIsaac before any decrypt. For the signed message, one test checks that the verdict depends on
// whether alice's public key is present. Another rebuilds a reader that splits the cleartext at
// its first four LFs and checks it gets the same subject and text.
std::string MessageDir() { return test::DataDir() + "/messages/"; }

// Returns false only when the file cannot be opened. Bytes are read in binary mode, so CR LF pairs
// reach the comparisons unchanged, and the caller's string is replaced rather than appended to.
bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// "<name>.text", or the gzip file "<name>.text.gz" for a long one.
std::string ExpectedText(const std::string& name) {
    std::string text;
    // The plain file wins when both exist; the gzip file is opened only when "<name>.text" cannot
    // be read.
    if (ReadFile(MessageDir() + name + ".text", text)) return text;
    gzFile gz = gzopen((MessageDir() + name + ".text.gz").c_str(), "rb");
    // A missing gzip file marks the test failed, but the function still returns the empty text, so
    // the caller's comparison fails as well.
    EXPECT_NE(gz, nullptr) << name;
    if (gz == nullptr) return text;
    char buf[65536];
    // gzread returns 0 at the end and a negative count on error. Both stop the loop, so a read
    // error leaves the text shorter than stored.
    for (int got; (got = gzread(gz, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
    gzclose(gz);
    return text;
}

struct FrozenRow {
    const char* test;
    const char* file;
    // Loaded as "<key>#.privrsa"; no public key is loaded, so a signed message read this way
    // cannot name its signer's key as here.
    const char* key;   // the one private key the keychain holds
    bool cut = false;  // its text held NULs, so decrypting cut it
};

class FrozenMessage : public ::testing::TestWithParam<FrozenRow> {};

TEST_P(FrozenMessage, DecryptsToTheStoredSubjectAndText) {
    const FrozenRow& row = GetParam();
    Keychain chain;
    test::LoadKeys(chain, {std::string(row.key) + "#.privrsa"});
    CIsaac global;
    test::SeedForTest(global);
    std::string armour, subject;
    ASSERT_TRUE(ReadFile(MessageDir() + row.file + ".kalmo", armour)) << row.file;
    ASSERT_TRUE(ReadFile(MessageDir() + row.file + ".subject", subject)) << row.file;
    const std::string text = ExpectedText(row.file);

    const TextDecryptOutcome whole = DecryptText(chain, global, armour);
    ASSERT_TRUE(whole.ok) << whole.userMessage;
    EXPECT_EQ(whole.subject, subject);
    // hasSubject is expected to be true exactly when the stored ".subject" file is not empty.
    EXPECT_EQ(whole.hasSubject, !subject.empty());
    EXPECT_TRUE(whole.body == text) << "whole-text road: " << whole.body.size() << " bytes for " << text.size();
    EXPECT_EQ(whole.cutAtNul, row.cut);

    // One-byte pieces split the armour at every possible boundary. kStreamPieceSize matches the
    // size the streaming road reads in.
    for (std::size_t piece : {std::size_t{1}, std::size_t{4096}, kStreamPieceSize}) {
        std::size_t at = 0;
        const StreamReader read = [&](char* buf, std::size_t size, std::size_t& got) {
            // Takes the least of the buffer size, the piece size and what is left. At the end of
            // the armour this gives 0 while still returning true, which is how the stream's end is
            // signalled.
            got = std::min({size, piece, armour.size() - at});
            std::copy_n(armour.data() + at, got, buf);
            at += got;
            return true;
        };
        std::string body;
        // Never refuses a write, so any failure reported here comes from decrypting.
        const StreamWriter write = [&](std::string_view bytes) {
            body.append(bytes);
            return true;
        };
        const DecryptOutcome streamed = DecryptStream(chain, global, read, write);
        ASSERT_TRUE(streamed.ok) << piece << ": " << UserMessage(streamed);
        EXPECT_EQ(streamed.subject, subject) << piece;
        EXPECT_EQ(streamed.cutAtNul, row.cut) << piece;
        EXPECT_TRUE(body == text) << "streaming road by " << piece << ": " << body.size() << " bytes for "
                                  << text.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, FrozenMessage,
                         ::testing::Values(FrozenRow{"OneRecipient", "one-recipient", "alice@example.com"},
                                           FrozenRow{"TwoRecipientsReadByAlice", "two-recipients", "alice@example.com"},
                                           FrozenRow{"TwoRecipientsReadByBob", "two-recipients", "bob@example.org"},
                                           FrozenRow{"DomainKey", "domain-key", "@example.com"},
                                           FrozenRow{"EmptyText", "empty-text", "alice@example.com"},
                                           FrozenRow{"ShortestText", "shortest-text", "alice@example.com"},
                                           FrozenRow{"NulBytes", "nul-bytes", "alice@example.com", true},
                                           FrozenRow{"CrLfText", "crlf-text", "carol@example.net"},
                                           FrozenRow{"LongText", "long-text", "carol@example.net"},
                                           FrozenRow{"SignedReadByBob", "signed", "bob@example.org"},
                                           FrozenRow{"SignedReadByCarol", "signed", "carol@example.net"}),
                         [](const auto& info) { return std::string(info.param.test); });

// The signed message verifies for a reader who has alice's public key, and
// names her key as not here for one who has not.
TEST(FrozenSignedMessage, VerifiesWithTheSignersKeyAndOnlyWithIt) {
    std::string armour;
    ASSERT_TRUE(ReadFile(MessageDir() + "signed.kalmo", armour));
    struct Row {
        const char* name;
        std::vector<std::string> files;
        SignatureVerdict verdict;
    };
    // Bob reads with alice's public key loaded, while carol reads without it. The signer is
    // expected to be named as alice either way.
    for (const Row& row : {Row{"alice's key here", {"bob@example.org#.privrsa", "alice@example.com#.pubrsa"},
                               SignatureVerdict::Verified},
                           Row{"no key of alice's", {"carol@example.net#.privrsa"}, SignatureVerdict::SignerNotHere}}) {
        Keychain chain;
        for (const std::string& file : row.files) test::LoadKeys(chain, {file});
        CIsaac global;
        test::SeedForTest(global);
        const TextDecryptOutcome out = DecryptText(chain, global, armour);
        ASSERT_TRUE(out.ok) << row.name;
        EXPECT_EQ(out.signature.verdict, row.verdict) << row.name;
        EXPECT_EQ(out.signature.signer, "alice@example.com") << row.name;
        // Both recipients' entries are listed whichever of the two keys opened the message.
        EXPECT_EQ(out.entryNames, (std::vector<std::string>{"bob@example.org", "carol@example.net"})) << row.name;
    }
}

// A reader that knows nothing of signatures, as the format's reading rule
// has it: the whole cleartext split at its first four LFs, lines 1 to 3
// skipped unread. It gets the same subject and text as this reader.
TEST(FrozenSignedMessage, AReaderThatIgnoresSignaturesGetsTheSameSubjectAndText) {
    std::string armour, subject;
    ASSERT_TRUE(ReadFile(MessageDir() + "signed.kalmo", armour));
    ASSERT_TRUE(ReadFile(MessageDir() + "signed.subject", subject));
    Keychain chain;
    test::LoadKeys(chain, {"bob@example.org#.privrsa"});
    CIsaac global;
    test::SeedForTest(global);
    // Drives the Base64 stage directly, below the road, so the signature line is not interpreted
    // and the raw cleartext comes back.
    Base64Cipher stage(chain, global);
    ASSERT_EQ(stage.StartDecrypt(), CipherStatus::Ok);
    // The body runs from just after the first line, the Begin marker, up to the End marker.
    const std::size_t begin = armour.find('\n') + 1;
    const std::size_t end = armour.find("--End Kalmo Mail--");
    std::string cleartext;
    (void)stage.DecryptBase64Into(std::string_view(armour).substr(begin, end - begin), true,
                                  [&cleartext](std::string_view piece) {
                                      cleartext.append(piece);
                                      return true;
                                  });
    std::size_t at = 0;
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        const std::size_t lf = cleartext.find('\n', at);
        ASSERT_NE(lf, std::string::npos) << "line " << i + 1;
        lines.push_back(cleartext.substr(at, lf - at));
        at = lf + 1;
    }
    EXPECT_TRUE(lines[0].starts_with(kSignatureLinePrefix));
    EXPECT_EQ(lines[3], subject);
    // Everything after the fourth LF must equal the stored text, with nothing of the signature
    // left in it.
    EXPECT_EQ(cleartext.substr(at), ExpectedText("signed"));
}

}  // namespace
}  // namespace kalmo
