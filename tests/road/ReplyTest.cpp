// Answering a message and choosing its recipients: the answer's subject,
// the quoted text, whom an answer goes to, which keys are one's own, and the
// recipients a decrypted message names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoadFixture.h"
#include "cipher/RecipientChoice.h"
#include "road/Commands.h"
#include "road/Reply.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using Strings = std::vector<std::string>;
using test::LoadKeys;

TEST(ReplySubject, MarksOnceWhateverTheSubjectCarries) {
    const struct {
        const char* subject;
        const char* reply;
    } rows[] = {
        {"", "Re: "},
        {"Lunch", "Re: Lunch"},
        {"Re: Lunch", "Re: Lunch"},
        {"RE: Lunch", "Re: Lunch"},
        {"re:Lunch", "Re: Lunch"},
        {"  Re : Re: rE:Lunch", "Re: Lunch"},
        {"Re:", "Re: "},
        {"Rent due", "Re: Rent due"},    // a word starting with "re" is no mark
        {"Re Lunch", "Re: Re Lunch"},    // nor is "Re" without its colon
        {"Fwd: Re: x", "Re: Fwd: Re: x"},  // only leading marks count
    };
    for (const auto& row : rows) EXPECT_EQ(ReplySubject(row.subject), row.reply) << row.subject;
}

TEST(QuotedText, QuotesEveryLineAsMailProgramsDo) {
    const struct {
        const char* text;
        const char* quoted;
    } rows[] = {
        {"", ""},
        {"one", "> one"},
        {"one\ntwo\n", "> one\n> two\n"},
        {"one\n\nthree", "> one\n>\n> three"},
        {"\n", ">\n"},
        {"> already\n", "> > already\n"},
    };
    for (const auto& row : rows) EXPECT_EQ(QuotedText(row.text), row.quoted) << row.text;
}

// Alice and carol hold private keys (carol's kept locked, as a window keeps
// one whose passphrase was not asked); eve's private key has no public key
// file, so nothing can be encrypted to her.
class Recipients : public ::testing::Test {
protected:
    void SetUp() override {
        LoadKeys(chain, {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa",
                         "@example.com#.pubrsa", "carol@example.net#.pubrsa", "tiny@example.com#.pubrsa"});
        ASSERT_TRUE(chain.AddLockedKeyFile("carol@example.net#.privrsa", test::KeyDir() + "carol@example.net#.privrsa"));
        ASSERT_TRUE(chain.AddLockedKeyFile("eve@example.com#.privrsa", test::KeyDir() + "eve@example.com#.privrsa"));
    }
    Keychain chain;
};

TEST_F(Recipients, OwnKeysArePrivateKeysWithAPublicKeyHere) {
    EXPECT_EQ(OwnAddresses(chain), (Strings{"alice@example.com", "carol@example.net"}));
    Keychain empty;
    EXPECT_TRUE(OwnAddresses(empty).empty());
}

TEST(ChooseSelf, TheOneKeyElseThePickedOneElseTheFirstMarkedAmbiguous) {
    const Strings two{"alice@example.com", "carol@example.net"};
    const struct {
        Strings own;
        const char* preferred;
        const char* address;
        bool ambiguous;
    } rows[] = {
        {{}, "alice@example.com", "", false},
        {{"alice@example.com"}, "", "alice@example.com", false},
        {{"alice@example.com"}, "carol@example.net", "alice@example.com", false},
        {two, "", "alice@example.com", true},
        {two, "CAROL@example.net", "carol@example.net", false},
        {two, "gone@example.net", "alice@example.com", true},
    };
    for (const auto& row : rows) {
        const SelfChoice choice = ChooseSelf(row.own, row.preferred);
        EXPECT_EQ(choice.address, row.address) << row.preferred;
        EXPECT_EQ(choice.ambiguous, row.ambiguous) << row.preferred;
    }
}

TEST_F(Recipients, OnlySelfWhenNoOneElseCanRead) {
    const struct {
        Strings recipients;
        bool onlySelf;
    } rows[] = {
        {{}, false},
        {{"alice@example.com"}, true},
        {{"ALICE@example.com", "carol@example.net"}, true},
        {{"alice@example.com", "bob@example.org"}, false},
        // The domain key serves her: whoever holds it reads the message.
        {{"nokey@example.com"}, false},
        {{"nobody@example.invalid"}, false},
    };
    for (const auto& row : rows) EXPECT_EQ(OnlySelf(chain, row.recipients), row.onlySelf) << row.recipients.size();
}

TEST_F(Recipients, ReplyGoesToTheOthersWithKeysHereEachOnce) {
    const struct {
        Strings message;
        const char* signer;
        Strings reply;
    } rows[] = {
        {{"alice@example.com", "bob@example.org"}, "", {"bob@example.org"}},
        {{"bob@example.org", "stranger@example.net", "carol@example.net", "BOB@example.org"}, "", {"bob@example.org"}},
        // Two addresses of a domain served by its key: the key once.
        {{"x@example.com", "y@example.com", "@example.com"}, "", {"x@example.com"}},
        {{"alice@example.com"}, "", {}},
        // A proven sender comes first, and once.
        {{"alice@example.com", "bob@example.org"}, "tiny@example.com", {"tiny@example.com", "bob@example.org"}},
        {{"bob@example.org"}, "bob@example.org", {"bob@example.org"}},
    };
    for (const auto& row : rows) EXPECT_EQ(ReplyRecipients(chain, row.message, row.signer), row.reply) << row.signer;
}

TEST_F(Recipients, CandidatesTellSizeFingerprintAndWhatKeepsAKeyOut) {
    const std::vector<RecipientCandidate> candidates = RecipientCandidates(chain);
    ASSERT_EQ(candidates.size(), 5u);
    EXPECT_EQ(candidates[0].address, "alice@example.com");
    EXPECT_EQ(candidates[0].bits, 2048);
    EXPECT_EQ(candidates[0].fingerprint.size(), 79u);
    EXPECT_EQ(candidates[0].fault, RsaKeyFault::None);
    EXPECT_EQ(candidates[4].address, "tiny@example.com");
    EXPECT_EQ(candidates[4].fault, RsaKeyFault::TooSmall);
}

// A decrypted message names whom it went to, each once, in its order.
TEST_F(Recipients, ADecryptedMessageNamesItsRecipients) {
    CIsaac global;
    test::SeedForTest(global);
    const TextEncryptOutcome sent = EncryptText(
        chain, global, TextRequest{{"bob@example.org", "x@example.com", "alice@example.com"}, "s", "hello", {1}});
    ASSERT_TRUE(sent.ok);
    const TextDecryptOutcome read = DecryptText(chain, global, sent.armour);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.entryNames, (Strings{"bob@example.org", "@example.com", "alice@example.com"}));
}

}  // namespace
}  // namespace kalmo
