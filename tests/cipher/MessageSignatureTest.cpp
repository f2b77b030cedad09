// Signature lines: made with one key, judged for what a reader received.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CipherTestSupport.h"
#include "cipher/MessageSignature.h"
#include "keys/PublicKey.h"

namespace kalmo {
namespace {

using test::LoadFixtureKeys;

// Digests the whole text with a single Add and Finish, so signing and judging hash the text in one
// piece; the TextDigester test below shows that pieces give the same digest.
TextDigest DigestOf(std::string_view text) {
    TextDigester digester;
    digester.Add(text);
    return digester.Finish();
}

// Each test gets a fresh keychain from SetUp: alice and bob with both key halves, carol with only
// a public key. Sign and Judge share the recipients, subject and text fields, so a test changes
// only what it passes in.
class MessageSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key pointers below come from get() on the chain's entries, so they borrow from chain
        // and must not outlive it.
        chain = LoadFixtureKeys({"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.privrsa",
                                 "bob@example.org#.pubrsa", "carol@example.net#.pubrsa"});
        // Each lookup is dereferenced unchecked, so these addresses must match the fixture files
        // loaded above.
        alice = chain->FindPrivateKey("alice@example.com")->key.get();
        alicePublic = chain->FindPublicKey("alice@example.com")->key.get();
        bob = chain->FindPrivateKey("bob@example.org")->key.get();
        bobPublic = chain->FindPublicKey("bob@example.org")->key.get();
    }

    // The signer name is passed apart from the key, which lets a test sign with bob's key in
    // alice's name. EXPECT rather than ASSERT lets a failed signing still return its line, so the
    // calling test goes on to judge it.
    std::string Sign(const EVP_PKEY* key, const std::string& signer, std::string_view padding = "") {
        const SignatureLine made = MakeSignatureLine(key, {signer, recipients, subject}, DigestOf(text), padding);
        EXPECT_EQ(made.fault, SignFault::None);
        return made.line;
    }

    // Plays the reader: parses the line, then checks it against what arrived (recipients, subject,
    // digest of the text) using keyHere, the key the reader holds; nullptr means the reader holds
    // none.
    SignatureCheck Judge(const std::string& line, const std::vector<std::string>& gotRecipients,
                         std::string_view gotSubject, std::string_view gotText, const EVP_PKEY* keyHere) {
        return CheckSignature(ReadSignatureLine(line), gotRecipients, gotSubject, DigestOf(gotText), keyHere);
    }

    std::unique_ptr<Keychain> chain;
    const EVP_PKEY* alice = nullptr;
    const EVP_PKEY* alicePublic = nullptr;
    const EVP_PKEY* bob = nullptr;
    const EVP_PKEY* bobPublic = nullptr;
    // Two recipients in a fixed order; the first test shows that order and letter case do not
    // change the verdict.
    std::vector<std::string> recipients{"bob@example.org", "carol@example.net"};
    std::string subject = "Lunch";
    // 20 bytes with a CRLF inside: 16 for the first sentence, 2 for the line break, 2 for "A.".
    std::string text = "See you at noon.\r\nA.";
};

TEST_F(MessageSignatureTest, AnUntouchedMessageVerifiesWithTheSignersPublicKey) {
    // Non-printing padding bytes go in, yet the next checks require a single line with the prefix
    // and no line feed.
    const std::string line = Sign(alice, "alice@example.com", "\x01\xFFpad");
    ASSERT_TRUE(line.starts_with(kSignatureLinePrefix));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const SignatureCheck check = Judge(line, recipients, subject, text, alicePublic);
    EXPECT_EQ(check.verdict, SignatureVerdict::Verified);
    EXPECT_EQ(check.signer, "alice@example.com");
    // The fingerprint reported is the one computed from the public key that verified.
    EXPECT_EQ(check.fingerprint, KeyFingerprint(alicePublic));
    // The recipients are a set: their order and letter case do not count.
    EXPECT_EQ(Judge(line, {"CAROL@example.net", "bob@example.org", "carol@example.net"}, subject, text, alicePublic)
                  .verdict,
              SignatureVerdict::Verified);
}

// Each row changes one thing a reader receives, or the line itself.
TEST_F(MessageSignatureTest, TamperingGivesItsVerdict) {
    // One honest line; every other row variant below is derived from it or from bob's line.
    const std::string line = Sign(alice, "alice@example.com");
    std::string flipped = line;
    // rfind(' ') finds the space before the last field, the signature, so the byte 5 past it lies
    // inside the Base64 text.
    flipped[line.rfind(' ') + 5] ^= 0x01;  // inside the signature's Base64
    std::string claimsBob = line;          // alice's signature, bob named as signer
    // The 17 bytes of alice's address right after the prefix become bob's 15, while her
    // fingerprint and signature stay.
    claimsBob.replace(kSignatureLinePrefix.size(), std::string_view("alice@example.com").size(), "bob@example.org");
    // bob signs in alice's name: with his own fingerprint, and with hers.
    const std::string bobAsAlice = Sign(bob, "alice@example.com");
    // bob's own line carries his fingerprint; this copy carries alice's fingerprint from her line
    // but still bob's signature.
    std::string bobAsAliceHerFingerprint = bobAsAlice;
    const std::size_t fingerprintAt = kSignatureLinePrefix.size() + std::string_view("alice@example.com ").size();
    bobAsAliceHerFingerprint.replace(fingerprintAt, 64, line.substr(fingerprintAt, 64));
    struct Row {
        const char* name;
        std::string line;
        std::vector<std::string> recipients;
        std::string subject;
        std::string text;
        const EVP_PKEY* keyHere;
        SignatureVerdict verdict;
        // The expected otherKeyForSigner: set where the reader holds a key for the signer that is
        // not the one the line names.
        bool otherKey;
    };
    // Where the named fingerprint differs from the key held, the verdict is SignerNotHere. Where
    // the fingerprint matches but the content or signature does not, it is Mismatch, as are
    // truncated lines. Lines without the prefix are NotSigned.
    const std::vector<Row> rows = {
        {"subject changed", line, recipients, "Lunch!", text, alicePublic, SignatureVerdict::Mismatch, false},
        {"text changed", line, recipients, subject, text + " ", alicePublic, SignatureVerdict::Mismatch, false},
        {"text cut", line, recipients, subject, text.substr(0, 5), alicePublic, SignatureVerdict::Mismatch, false},
        {"recipient added", line, {"bob@example.org", "carol@example.net", "eve@example.com"}, subject, text,
         alicePublic, SignatureVerdict::Mismatch, false},
        {"recipient removed", line, {"bob@example.org"}, subject, text, alicePublic, SignatureVerdict::Mismatch, false},
        {"signature altered", flipped, recipients, subject, text, alicePublic, SignatureVerdict::Mismatch, false},
        {"line cut", line.substr(0, line.size() - 9), recipients, subject, text, alicePublic,
         SignatureVerdict::Mismatch, false},
        {"line cut after the address", line.substr(0, kSignatureLinePrefix.size() + 18), recipients, subject, text,
         alicePublic, SignatureVerdict::Mismatch, false},
        {"signer swapped, bob's key here", claimsBob, recipients, subject, text, bobPublic,
         SignatureVerdict::SignerNotHere, true},
        {"another key signs in the signer's name", bobAsAlice, recipients, subject, text, alicePublic,
         SignatureVerdict::SignerNotHere, true},
        {"another key signs, naming the signer's fingerprint", bobAsAliceHerFingerprint, recipients, subject, text,
         alicePublic, SignatureVerdict::Mismatch, false},
        {"signer's key not here", line, recipients, subject, text, nullptr, SignatureVerdict::SignerNotHere, false},
        {"another key for the signer here", line, recipients, subject, text, bobPublic,
         SignatureVerdict::SignerNotHere, true},
        {"a filler line", "\x01\x02 random filler", recipients, subject, text, alicePublic,
         SignatureVerdict::NotSigned, false},
        {"an empty filler", "", recipients, subject, text, alicePublic, SignatureVerdict::NotSigned, false},
    };
    for (const Row& row : rows) {
        // Every row is judged the same way; only the row's inputs differ.
        const SignatureCheck check = Judge(row.line, row.recipients, row.subject, row.text, row.keyHere);
        EXPECT_EQ(check.verdict, row.verdict) << row.name;
        EXPECT_EQ(check.otherKeyForSigner, row.otherKey) << row.name;
    }
}

// A line that starts with the prefix but whose fields are not what a writer
// makes is a bad signature, never a crash or an unsigned message.
TEST_F(MessageSignatureTest, MalformedLinesAreBadSignatures) {
    const std::string fpr(64, 'A');
    const std::string sig = "QUJD";  // three bytes
    // The cases are: fields missing, a non-address signer, a 63-character fingerprint, non-hex
    // fingerprint characters, Base64 that is three characters long, has padding mid-text or holds
    // a control byte, a 2800-character signature (2100 bytes), and a doubled space.
    const std::vector<std::string> lines = {
        std::string(kSignatureLinePrefix),
        std::string(kSignatureLinePrefix) + "alice@example.com",
        std::string(kSignatureLinePrefix) + "alice@example.com " + fpr,
        std::string(kSignatureLinePrefix) + "not an address " + fpr + " " + sig,
        std::string(kSignatureLinePrefix) + "alice@example.com " + fpr.substr(1) + " " + sig,
        std::string(kSignatureLinePrefix) + "alice@example.com " + std::string(64, 'G') + " " + sig,
        std::string(kSignatureLinePrefix) + "alice@example.com " + fpr + " QUJ",
        std::string(kSignatureLinePrefix) + "alice@example.com " + fpr + " QU=D",
        std::string(kSignatureLinePrefix) + "alice@example.com " + fpr + " Q\x01JD",
        std::string(kSignatureLinePrefix) + "alice@example.com " + fpr + " " + std::string(4 * 700, 'A'),
        std::string(kSignatureLinePrefix) + "alice@example.com  " + fpr + " " + sig,
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(ReadSignatureLine(line).kind, LineKind::Malformed) << line;
        // Malformed lines are judged Mismatch, not NotSigned, since they carry the prefix.
        EXPECT_EQ(Judge(line, recipients, subject, text, alicePublic).verdict, SignatureVerdict::Mismatch) << line;
    }
    EXPECT_EQ(ReadSignatureLine(std::string(kSignatureLinePrefix) + "alice@example.com " + fpr + " " + sig).kind,
              LineKind::Signed);
}

// A public key and a null key both get NotRsaPrivateKey back as a fault rather than a line.
TEST_F(MessageSignatureTest, OnlyAPrivateRsaKeySigns) {
    EXPECT_EQ(MakeSignatureLine(alicePublic, {"alice@example.com", recipients, subject}, DigestOf(text), "").fault,
              SignFault::NotRsaPrivateKey);
    EXPECT_EQ(MakeSignatureLine(nullptr, {"alice@example.com", recipients, subject}, DigestOf(text), "").fault,
              SignFault::NotRsaPrivateKey);
}

// A reader's watch over a cleartext split in pieces reaches the verdict the
// whole text gets; one's own message checks against one's own private key
// when no public key file for it is here.
TEST_F(MessageSignatureTest, TheWatchJudgesATextGivenInPieces) {
    // The same signed line goes through the watch under each keychain.
    const std::string line = Sign(alice, "alice@example.com");
    // Holds alice's private key and the "@example.com" public file but no public file of hers, so
    // a Verified verdict has to come from the private key.
    const auto onlyPrivate = LoadFixtureKeys({"alice@example.com#.privrsa", "@example.com#.pubrsa"});
    // Only the "@example.com" file: the row expects SignerNotHere, so that file is not taken as
    // alice's key.
    const auto nothing = LoadFixtureKeys({"@example.com#.pubrsa"});
    struct Row {
        const char* name;
        const Keychain* keys;
        std::string text;
        SignatureVerdict verdict;
    };
    const std::vector<Row> rows = {
        {"public key here", chain.get(), text, SignatureVerdict::Verified},
        {"own private key only", onlyPrivate.get(), text, SignatureVerdict::Verified},
        {"only the domain's key", nothing.get(), text, SignatureVerdict::SignerNotHere},
        {"text changed", chain.get(), text + "!", SignatureVerdict::Mismatch},
    };
    for (const Row& row : rows) {
        SignatureWatch watch;
        watch.FirstLine(line);
        // Feeds the text 3 bytes at a time; the 20-byte text gives seven calls, the last with 2
        // bytes since substr clamps.
        for (std::size_t at = 0; at < row.text.size(); at += 3) watch.Text(std::string_view(row.text).substr(at, 3));
        EXPECT_EQ(watch.Finish(*row.keys, recipients, subject).verdict, row.verdict) << row.name;
    }
    // Its first line lacks the prefix, so the text that follows is judged NotSigned.
    SignatureWatch unsigned_;
    unsigned_.FirstLine("filler");
    unsigned_.Text(text);
    EXPECT_EQ(unsigned_.Finish(*chain, recipients, subject).verdict, SignatureVerdict::NotSigned);
}

// The digest of a text given in pieces is the digest of the whole.
TEST(TextDigesterTest, PiecesGiveTheWholeTextsDigest) {
    TextDigester whole;
    whole.Add("abcdefgh");
    TextDigester pieces;
    for (const char* piece : {"a", "", "bcd", "efgh"}) pieces.Add(piece);
    const TextDigest expected = whole.Finish();
    EXPECT_EQ(pieces.Finish(), expected);
    // Finish restarts the digester, so a second Finish with no Add gives the empty text's digest,
    // not the earlier one.
    EXPECT_NE(whole.Finish(), expected);  // started again: the empty text's digest
}

}  // namespace
}  // namespace kalmo
