// Signed messages through the streaming road: made by one keychain, read by
// another, and passed on by a recipient to other people.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "road/Cleartext.h"
#include "road/SignedHead.h"
#include "road/Commands.h"

namespace kalmo {
namespace {

using test::CutReader;
using test::Into;
using test::LoadKeys;
using test::Reads;
using test::SeedForTest;

class SignedMessage : public ::testing::Test {
protected:
    void SetUp() override {
        LoadKeys(alice, {"alice@example.com#.privrsa", "bob@example.org#.pubrsa", "carol@example.net#.pubrsa"});
        LoadKeys(bob, {"bob@example.org#.privrsa", "alice@example.com#.pubrsa", "carol@example.net#.pubrsa"});
        LoadKeys(stranger, {"bob@example.org#.privrsa"});
        SeedForTest(generator);
    }

    // The armoured block alice makes of text for to, signed when sign is set.
    std::string Encrypt(const std::string& text, const std::vector<std::string>& to, bool sign,
                        std::function<bool()> rewind = nullptr, EncryptOutcome* seen = nullptr) {
        CutReader reader(text, 1000);
        EncryptRequest request{to, "Plans", {}, 1234};
        if (sign) {
            request.signer = alice.FindPrivateKey("alice@example.com");
            request.rewind = rewind ? rewind : [&reader] {
                reader.at = 0;
                return true;
            };
        }
        std::string block;
        const EncryptOutcome out = EncryptStream(alice, generator, request, Reads(reader), Into(block));
        if (seen != nullptr) *seen = out;
        return out.ok ? block : std::string();
    }

    DecryptOutcome Decrypt(Keychain& keys, const std::string& block, std::string& text) {
        CutReader reader(block, 333);
        return DecryptStream(keys, generator, Reads(reader), Into(text));
    }

    Keychain alice, bob, stranger;
    CIsaac generator;
    const std::string letter = std::string(20000, 'x') + "\r\nSee you at noon.";
};

TEST_F(SignedMessage, EachReaderGetsItsVerdictAndTheSameText) {
    EncryptOutcome made;
    const std::string signedBlock = Encrypt(letter, {"bob@example.org", "carol@example.net"}, true, nullptr, &made);
    ASSERT_FALSE(signedBlock.empty()) << static_cast<int>(made.message);
    EXPECT_TRUE(made.signedBy);
    const std::string plainBlock = Encrypt(letter, {"bob@example.org"}, false);

    struct Row {
        const char* name;
        Keychain* keys;
        const std::string* block;
        SignatureVerdict verdict;
    };
    for (const Row& row : {Row{"bob has alice's key", &bob, &signedBlock, SignatureVerdict::Verified},
                           Row{"a reader without alice's key", &stranger, &signedBlock, SignatureVerdict::SignerNotHere},
                           Row{"unsigned", &bob, &plainBlock, SignatureVerdict::NotSigned}}) {
        std::string text;
        const DecryptOutcome out = Decrypt(*row.keys, *row.block, text);
        ASSERT_TRUE(out.ok) << row.name;
        EXPECT_EQ(text, letter) << row.name;
        EXPECT_EQ(out.subject, "Plans") << row.name;
        EXPECT_EQ(out.signature.verdict, row.verdict) << row.name;
    }
    std::string text;
    const DecryptOutcome out = Decrypt(bob, signedBlock, text);
    EXPECT_EQ(out.signature.signer, "alice@example.com");
    EXPECT_EQ(out.entryNames, (std::vector<std::string>{"bob@example.org", "carol@example.net"}));
}

// A compact block carries no filler and no padding: whatever the seed, the
// same text makes blocks of one length, no longer than any with the random
// filler, which do vary. Each reads back whole, and a signed one verifies.
TEST_F(SignedMessage, CompactBlocksHaveOneLengthAndReadBackWhole) {
    const std::string text = "See you at noon.";
    for (const bool sign : {false, true}) {
        std::vector<std::size_t> compact, random;
        for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            for (const Filler filler : {Filler::Compact, Filler::Random}) {
                CutReader reader(text, 1000);
                EncryptRequest request{{"bob@example.org"}, "Plans", {}, seed};
                request.filler = filler;
                if (sign) {
                    request.signer = alice.FindPrivateKey("alice@example.com");
                    request.rewind = [&reader] {
                        reader.at = 0;
                        return true;
                    };
                }
                std::string block;
                ASSERT_TRUE(EncryptStream(alice, generator, request, Reads(reader), Into(block)).ok);
                (filler == Filler::Compact ? compact : random).push_back(block.size());
                std::string read;
                const DecryptOutcome out = Decrypt(bob, block, read);
                ASSERT_TRUE(out.ok);
                EXPECT_EQ(read, text);
                EXPECT_EQ(out.signature.verdict, sign ? SignatureVerdict::Verified : SignatureVerdict::NotSigned);
            }
        }
        EXPECT_EQ(std::count(compact.begin(), compact.end(), compact[0]), std::ssize(compact)) << sign;
        EXPECT_LE(compact[0], *std::min_element(random.begin(), random.end())) << sign;
        EXPECT_NE(*std::min_element(random.begin(), random.end()), *std::max_element(random.begin(), random.end()))
            << sign;
    }
}

// Bob takes alice's signed cleartext as it is and encrypts it again, to
// fewer or more people: the signature no longer holds. Sent again to the
// same people, it does.
TEST_F(SignedMessage, ASignedTextPassedOnToOthersNoLongerVerifies) {
    CutReader first(letter, 4096);
    const KeyRecord& signer = *alice.FindPrivateKey("alice@example.com");
    const std::vector<std::string> to = {"bob@example.org", "carol@example.net"};
    const SignedHead head = SignText(signer, alice, to, "Plans", Reads(first), [&first] {
        first.at = 0;
        return true;
    }, 5);
    ASSERT_EQ(head.fault, SignedHeadFault::None);
    const std::string cleartextHead = BuildCleartext(head.line, "Plans", "");

    struct Row {
        const char* name;
        std::vector<std::string> to;
        SignatureVerdict verdict;
    };
    for (const Row& row : {Row{"the same people", to, SignatureVerdict::Verified},
                           Row{"one left out", {"bob@example.org"}, SignatureVerdict::Mismatch},
                           Row{"one added", {"bob@example.org", "carol@example.net", "alice@example.com"},
                               SignatureVerdict::Mismatch}}) {
        // alice's public key must be at hand to encrypt to her.
        Keychain sender;
        LoadKeys(sender, {"bob@example.org#.pubrsa", "carol@example.net#.pubrsa", "alice@example.com#.pubrsa"});
        CutReader reader(letter, 4096);
        std::string block;
        const EncryptOutcome made =
            EncryptCleartextStream(sender, generator, row.to, cleartextHead, {}, Reads(reader), Into(block));
        ASSERT_TRUE(made.ok) << row.name;
        std::string text;
        const DecryptOutcome out = Decrypt(bob, block, text);
        ASSERT_TRUE(out.ok) << row.name;
        EXPECT_EQ(text, letter) << row.name;
        EXPECT_EQ(out.signature.verdict, row.verdict) << row.name;
    }
}

// The text is read twice; when the second read differs from the first the
// block is refused rather than sent with a signature that cannot hold, and
// an input that cannot be read twice is a read fault.
TEST_F(SignedMessage, ATextThatChangesBetweenItsReadsIsRefused) {
    std::string text = letter;
    CutReader* current = nullptr;
    CutReader firstPass(text, 1000);
    current = &firstPass;
    std::string changed = letter;
    changed[100] = 'y';
    CutReader secondPass(changed, 1000);
    EncryptRequest request{{"bob@example.org"}, "Plans", {}, 1};
    request.signer = alice.FindPrivateKey("alice@example.com");
    request.rewind = [&] {
        current = &secondPass;
        return true;
    };
    const StreamReader read = [&](char* buf, std::size_t size, std::size_t& got) { return (*current)(buf, size, got); };
    std::string block;
    const EncryptOutcome out = EncryptStream(alice, generator, request, read, Into(block));
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.signedBy);
    EXPECT_EQ(out.message, RoadMessage::TextChangedWhileSigning);

    EncryptOutcome noWayBack;
    EXPECT_TRUE(Encrypt(letter, {"bob@example.org"}, true, [] { return false; }, &noWayBack).empty());
    EXPECT_EQ(noWayBack.fault, StreamFault::Read);
}

}  // namespace
}  // namespace kalmo
