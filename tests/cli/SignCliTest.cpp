// kalmo encrypt --sign / -u and the verdict kalmo decrypt tells after the
// text: good, unknown signer, bad (exit 1, no file kept), not signed, and
// --require-signature.

#include <optional>
#include <string>
#include <vector>

#include "KalmoCliFixture.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "road/SignedHead.h"
#include "support/TextRoad.h"

namespace kalmo::test {
namespace {

// The whole stderr expected after decrypting a block alice signed; the rows compare err exactly,
// so any change to the wording or to the grouping of the fingerprint fails them.
const char* kGood =
    "kalmo: good signature from Alice Example <alice@example.com>, fingerprint E321 B52C 57E9 8D5E 4159 0C63 0B4E "
    "BA8A FAB7 F02E 8F7B 3E93 0EEE 77CB C26C D1BD\n";
// Printed after every text that decrypts without a signature, and also the first line of the
// refusal under --require-signature.
const char* kNotSigned = "kalmo: not signed: the sender is not proven\n";

// A block whose cleartext alice signed for bob and carol, encrypted to bob
// alone: what bob would get if carol had passed alice's text on to him.
std::string PassedOnBlock(const std::string& text) {
    Keychain chain;
    // Every passphrase request is answered with alice's, so unlocking her private key for SignText
    // never waits on input.
    chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>("alice secret"); });
    for (const char* f : {"alice@example.com#.privrsa", "bob@example.org#.pubrsa", "carol@example.net#.pubrsa"})
        EXPECT_TRUE(chain.LoadKeyFile(f, kalmo::test::KeyDir() + f));
    // One source serves both steps: SignText is given its reader and its rewind, and the same
    // reader then feeds EncryptCleartextStream.
    RewindableText source{text};
    // The signed head names bob and carol as recipients, while the block below is encrypted to bob
    // alone; that mismatch is what decrypt must call a bad signature.
    const SignedHead head = SignText(*chain.FindPrivateKey("alice@example.com"), chain,
                                     {"bob@example.org", "carol@example.net"}, "Hi", source.Reader(), source.Rewind(), 3);
    CIsaac generator;
    // The generator is started from these eight fixed bytes; a failed start shows up as a test
    // failure here.
    std::uint8_t seed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(generator.InitSession(seed, 8));
    std::string block;
    EXPECT_TRUE(EncryptCleartextStream(chain, generator, {"bob@example.org"}, BuildCleartext(head.line, "Hi", ""), {},
                                       source.Reader(), AppendTo(block))
                    .ok);
    return block;
}

TEST_F(KalmoCli, SignedMessagesTellTheirVerdictAfterTheText) {
    const std::string text = "Dear Bob,\r\nsigned and sealed.\r\n";
    WriteFile(dir / "bob.pass", "bob secret\n");
    // -u signs with alice's key, whose passphrase comes from alice.pass; bob.pass is written first
    // for the decrypt runs below.
    ASSERT_EQ(Run("encrypt " + KeyDir() + " " + Pass("alice.pass") + " -r bob@example.org -s Hi -u alice@example.com",
                  text),
              0)
        << err;
    const std::string signedBlock = out;
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r bob@example.org -s Hi", text), 0) << err;
    const std::string plainBlock = out;
    const std::string bad = PassedOnBlock(text);
    const std::string outFile = Quote((dir / "text").string());

    struct Row {
        const char* name;
        std::string block;
        std::string options;
        int status;
        std::string err;
        bool fileKept;
    };
    // The passed-on block fails even without --require-signature, and every refusal exits 1 and
    // keeps no file; an unsigned block fails only when a signature is required.
    const std::vector<Row> rows = {
        {"signed", signedBlock, "", 0, kGood, true},
        {"signed, required", signedBlock, " --require-signature", 0, kGood, true},
        {"not signed", plainBlock, "", 0, kNotSigned, true},
        {"not signed, required", plainBlock, " --require-signature", 1,
         std::string(kNotSigned) + "kalmo: a good signature was required; the text was not kept\n", false},
        {"passed on to another", bad, "", 1,
         "kalmo: BAD signature: the text, its subject or its recipients were changed after it was signed, or another "
         "key signed it\n",
         false},
    };
    for (const Row& row : rows) {
        // Removed before each row so that the existence check sees only what this row's decrypt
        // wrote.
        fs::remove(dir / "text");
        EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("bob.pass") + row.options + " -o " + outFile, row.block),
                  row.status)
            << row.name;
        EXPECT_EQ(err, row.err) << row.name;
        EXPECT_EQ(fs::exists(dir / "text"), row.fileKept) << row.name;
        // A row that keeps no file must also leave nothing readable at that path; a kept file
        // holds the text byte for byte, CR LF line ends included.
        EXPECT_EQ(ReadFile(dir / "text"), row.fileKept ? text : "") << row.name;
    }
}

TEST_F(KalmoCli, SignNeedsOneOwnKeyThatOpens) {
    struct Row {
        const char* name;
        std::string options;
        std::string err;
    };
    // Three ways to have no signing key: --sign alone is ambiguous with four private keys in
    // KeyDir, dave has none there, and wrong.pass leaves alice's key locked.
    const std::vector<Row> rows = {
        {"several keys, none named", " --sign",
         "kalmo: several private keys here; name the one to sign with: -u ADDRESS (alice@example.com, "
         "bob@example.org, carol@example.net, eve@example.com)\n"},
        {"not one's own", " --sign=dave@example.com", "kalmo: no private key here for dave@example.com\n"},
        {"wrong passphrase", " -u alice@example.com --passphrase-file " + Quote((dir / "wrong.pass").string()),
         "kalmo: the private key to sign with stayed locked: alice@example.com\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Run("encrypt " + KeyDir() + " -r bob@example.org" + row.options, "text"), 1) << row.name;
        EXPECT_EQ(err, row.err) << row.name;
        // A refused signing writes no block at all to standard output.
        EXPECT_TRUE(out.empty()) << row.name;
    }
}

}  // namespace
}  // namespace kalmo::test
