// The encrypting road makes only blocks its own reader takes, and only with a
// generator it can trust: recipients served by one key get one entry, a
// preamble past the reader's limit is refused up front with the number of
// recipients, and a generator that is not seeded or fails to draw makes no
// message at all.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RoadFixture.h"
#include "armour/ArmouredBlock.h"
#include "cipher/Preamble.h"
#include "cipher/RecipientKeys.h"
#include "keys/KeyFile.h"
#include "keys/PublicKey.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "support/Base64Text.h"
#include "support/CraftedMessage.h"
#include "support/IsaacPeer.h"
#include "support/RawRsaKey.h"
#include "support/TextRoad.h"

namespace kalmo {
namespace {

using test::CutReader;
using test::Into;
using test::LoadKeys;
using test::Reads;
using test::SeedForTest;

// The names of a message's preamble entries, in order.
std::vector<std::string> EntryNames(const std::string& armour) {
    const std::string message = BytesOf(ArmouredBody(armour));
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < message.size() && message[at] == '[') {
        const std::size_t colon = message.find(':', at);
        const std::size_t close = message.find(']', at);
        if (colon == std::string::npos || close == std::string::npos) break;
        names.push_back(message.substr(colon + 1, close - colon - 1));
        at = close + 1 + static_cast<std::size_t>(std::atoi(message.c_str() + at + 1));
    }
    return names;
}

class Refusals : public ::testing::Test {
protected:
    void SetUp() override {
        LoadKeys(chain, {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa",
                         "@example.com#.privrsa", "@example.com#.pubrsa"});
        SeedForTest(global);
    }

    Keychain chain;
    CIsaac global;
};

// ---- recipients served by one key ------------------------------------------

struct MergeRow {
    const char* name;
    std::vector<std::string> to;
    std::vector<std::string> entries;
};

class Merging : public Refusals, public ::testing::WithParamInterface<MergeRow> {};

TEST_P(Merging, OneEntryPerKeyInListOrder) {
    const TextEncryptOutcome enc = EncryptText(chain, global, TextRequest{GetParam().to, "", "merged", {}});
    ASSERT_TRUE(enc.ok) << enc.userMessage;
    EXPECT_EQ(EntryNames(enc.armour), GetParam().entries);
    EXPECT_EQ(DecryptText(chain, global, enc.armour).body, "merged");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Merging,
    ::testing::Values(
        MergeRow{"SameAddressTwice", {"alice@example.com", "alice@example.com"}, {"alice@example.com"}},
        MergeRow{"OtherLetterCase", {"alice@example.com", "ALICE@Example.COM"}, {"alice@example.com"}},
        MergeRow{"DisplayName", {"Alice Example <alice@example.com>", "alice@example.com"}, {"alice@example.com"}},
        MergeRow{"TwoServedByOneDomainKey", {"x@example.com", "y@EXAMPLE.com"}, {"@example.com"}},
        MergeRow{"DomainKeyNamedAsWell", {"@example.com", "z@example.com"}, {"@example.com"}},
        MergeRow{"OwnKeyBesideItsDomainKey",
                 {"x@example.com", "alice@example.com", "y@example.com"},
                 {"@example.com", "alice@example.com"}},
        MergeRow{"OtherKeysKeepTheirPlaces",
                 {"bob@example.org", "alice@example.com", "Bob <bob@example.org>"},
                 {"bob@example.org", "alice@example.com"}}),
    [](const auto& info) { return std::string(info.param.name); });

// 35,000 copies of one address make one entry, not a block of 19 MB that
// the reader would refuse.
TEST_F(Refusals, ManyCopiesOfOneRecipientMakeOneEntry) {
    const std::vector<std::string> copies(35000, "alice@example.com");
    const TextEncryptOutcome enc = EncryptText(chain, global, TextRequest{copies, "", "once", {}});
    ASSERT_TRUE(enc.ok) << enc.userMessage;
    EXPECT_LT(enc.armour.size(), 2048u);
    EXPECT_EQ(DecryptText(chain, global, enc.armour).body, "once");
}

// A recipient whose key cannot carry a message key is never passed over:
// nothing is made, and the recipient is named with the reason, also when
// its domain's key is the one at fault.
TEST_F(Refusals, AKeyThatCannotCarryAMessageIsNamedWithTheReason) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kalmo-unfit-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const KeyRecord* alice = chain.FindPublicKey("alice@example.com");
    ASSERT_NE(alice, nullptr);
    const test::BnHolder modulus = test::ModulusOf(alice->key.get());
    test::PkeyHolder raw = test::RsaPublicKeyFrom(modulus.get(), test::Bn(1).get());
    ASSERT_NE(raw, nullptr);
    const EvpPkeyPtr exponentOne(raw.release());
    for (const char* address : {"mallory@example.net", "@example.org"}) {
        const std::string name = std::string(address) + "#.pubrsa";
        std::ofstream(dir / name, std::ios::binary) << PublicKeyFileText("00", "Mallory", address, exponentOne.get());
        ASSERT_TRUE(chain.LoadKeyFile(name, (dir / name).string())) << name;
    }
    std::filesystem::remove_all(dir);

    const std::string reason =
        ": the key has a public exponent below 3, which would leave the message readable to anyone";
    const struct {
        std::vector<std::string> to;
        std::string named;
    } rows[] = {
        {{"alice@example.com", "mallory@example.net"}, "mallory@example.net" + reason},
        {{"bob@example.org", "carol@example.org"}, "carol@example.org (key @example.org)" + reason},
    };
    for (const auto& row : rows) {
        std::string written;
        CutReader reader("to everyone", 4096);
        const EncryptOutcome out =
            EncryptStream(chain, global, EncryptRequest{row.to, "", {}, 1}, Reads(reader), Into(written));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.message, RoadMessage::RecipientKeyUnfit);
        EXPECT_EQ(UserMessage(out), std::string(kMsgRecipientKeyUnfit) + row.named);
        EXPECT_TRUE(written.empty());
    }
}

// What the window shows beside a recipient: the domain key that serves it,
// when it has no key of its own.
TEST_F(Refusals, TheDomainKeyServingARecipientIsNamed) {
    EXPECT_EQ(ServingDomainKey(chain, "dave@example.com"), "@example.com");
    EXPECT_EQ(ServingDomainKey(chain, "Dave@EXAMPLE.com"), "@example.com");
    EXPECT_EQ(ServingDomainKey(chain, "alice@example.com"), "");
    EXPECT_EQ(ServingDomainKey(chain, "@example.com"), "");
    EXPECT_EQ(ServingDomainKey(chain, "carol@example.net"), "");
    EXPECT_EQ(ServingDomainKey(chain, "no-at-sign"), "");
}

// ---- a preamble past the reader's limit -------------------------------------

// An RSA public key with a modulus of the given size: no one holds its other
// half, it only has the size of a key.
EvpPkeyPtr KeyOfSize(int bits) {
    const test::BnHolder n = test::RandomModulus(bits, true);
    const test::BnHolder e = test::Bn(65537);
    test::PkeyHolder key = test::RsaPublicKeyFrom(n.get(), e.get());
    return EvpPkeyPtr(key.release());
}

// 750 recipients with 128 Kibit keys: 12 MiB of entries. Refused with their
// number before anything is drawn or written.
TEST_F(Refusals, APreambleTheReaderWouldRefuseIsRefusedWithTheNumber) {
    const EvpPkeyPtr big = KeyOfSize(131072);
    ASSERT_NE(big, nullptr);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kalmo-many-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    // One key file's text, its address line written anew for each reader.
    const std::string text = PublicKeyFileText("big", "Reader", "@", big.get());
    const std::size_t email = text.find("email: @\n");
    ASSERT_NE(email, std::string::npos);
    std::vector<std::string> to;
    for (int i = 0; i < 750; ++i) {
        const std::string address = "reader" + std::to_string(i) + "@example.net";
        const std::string name = address + "#.pubrsa";
        std::ofstream(dir / name, std::ios::binary) << text.substr(0, email) << "email: " << address << "\n"
                                                    << text.substr(email + 9);
        ASSERT_TRUE(chain.LoadKeyFile(name, (dir / name).string())) << name;
        to.push_back(address);
    }
    std::filesystem::remove_all(dir);

    const auto before = CIsaacTestPeer::ResultWords(global);
    const auto counters = CIsaacTestPeer::Counters(global);
    std::string written;
    CutReader reader("to everyone", 4096);
    const EncryptOutcome out =
        EncryptStream(chain, global, EncryptRequest{to, "", {}, 1}, Reads(reader), Into(written));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, RoadMessage::TooManyRecipients);
    EXPECT_EQ(UserMessage(out), std::string(kMsgTooManyRecipients) + "750");
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(CIsaacTestPeer::ResultWords(global), before);
    EXPECT_EQ(CIsaacTestPeer::Counters(global), counters);
}

// The largest preamble the writer makes is read whole, also when mail has
// wrapped the block's lines at 40 characters.
TEST_F(Refusals, TheReaderTakesTheLargestPreambleTheWriterMakes) {
    const std::size_t payload = 8192;
    std::string message;
    while (message.size() + PreambleEntrySize(payload, "r@x") + 80 <= kMaxPreambleBytes - 1)
        message += test::ForeignEntries({"r@x"}, payload);
    // The last entry fills the rest to the byte, its name padded to fit.
    const std::size_t rest = kMaxPreambleBytes - 1 - message.size();
    std::string last = "r@x";
    last.insert(0, rest - PreambleEntrySize(rest - 64, last), 'n');
    message += test::ForeignEntries({last}, rest - 64);
    ASSERT_EQ(message.size(), kMaxPreambleBytes - 1);
    message += "\n";
    const std::string body = Base64Of(message, true);
    std::string block = "--Begin Kalmo 1.1--\r\n";
    for (std::size_t at = 0; at < body.size(); at += 40) block += body.substr(at, 40) + "\r\n";
    block += "--End Kalmo Mail--\r\n";
    const TextDecryptOutcome out = DecryptText(chain, global, block);
    EXPECT_EQ(out.message, RoadMessage::RecipientReport);
}

// ---- a generator that cannot be trusted -------------------------------------

struct GeneratorRow {
    const char* name;
    void (*prepare)(CIsaac& g);
    const char* why;
};

class UntrustedGenerator : public Refusals, public ::testing::WithParamInterface<GeneratorRow> {};

// Refused before anything is written, on every try, with why; the same
// generator seeded again serves.
TEST_P(UntrustedGenerator, MakesNoMessageAndSaysWhy) {
    CIsaac g;
    g.SetSeedFilePath("");
    GetParam().prepare(g);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string written;
        CutReader reader("secret", 4096);
        const EncryptOutcome out =
            EncryptStream(chain, g, EncryptRequest{{"alice@example.com"}, "", {}, 1}, Reads(reader), Into(written));
        EXPECT_FALSE(out.ok) << attempt;
        EXPECT_EQ(out.message, RoadMessage::GeneratorUnusable) << attempt;
        EXPECT_EQ(UserMessage(out), std::string(kMsgGeneratorUnusable) + GetParam().why) << attempt;
        EXPECT_TRUE(written.empty()) << attempt;
    }
    CIsaacTestPeer::FailDraws(g, false);
    SeedForTest(g);
    const TextEncryptOutcome seeded = EncryptText(chain, g, TextRequest{{"alice@example.com"}, "", "secret", {}});
    ASSERT_TRUE(seeded.ok) << seeded.userMessage;
    EXPECT_EQ(DecryptText(chain, global, seeded.armour).body, "secret");
}

INSTANTIATE_TEST_SUITE_P(Generators, UntrustedGenerator,
                         ::testing::Values(GeneratorRow{"NeverSeeded", [](CIsaac&) {}, kGeneratorNeverSeeded},
                                           GeneratorRow{"NoEntropyToBeHad",
                                                        [](CIsaac& g) {
                                                            // No kernel source, and a poll that gets no further than
                                                            // its clocks.
                                                            g.SetFreshEntropy(
                                                                [](std::uint8_t*, std::size_t) { return false; });
                                                            g.SetSlowPoll([](std::uint8_t* pool, std::size_t) {
                                                                std::fill_n(pool, 64, std::uint8_t{7});
                                                                return std::size_t{64};
                                                            });
                                                            EXPECT_FALSE(g.InitGlobal());
                                                        },
                                                        kGeneratorNoEntropy},
                                           GeneratorRow{"DrawFails",
                                                        [](CIsaac& g) {
                                                            SeedForTest(g);
                                                            CIsaacTestPeer::FailDraws(g);
                                                        },
                                                        kGeneratorDrawFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the checks both front ends ask before a message is started ---------------

struct RecipientCheckRow {
    const char* name;
    std::vector<std::string> to;
    RecipientGap gap;
    std::string address;  // the recipient named, for NoKey
};

class RecipientChecks : public Refusals, public ::testing::WithParamInterface<RecipientCheckRow> {};

TEST_P(RecipientChecks, NameTheFirstRecipientWithoutAKey) {
    const RecipientCheck check = CheckRecipientKeys(chain, GetParam().to);
    EXPECT_EQ(check.gap, GetParam().gap);
    EXPECT_EQ(check.address, GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RecipientChecks,
    ::testing::Values(RecipientCheckRow{"OwnKeys", {"alice@example.com", "BOB@example.org"}, RecipientGap::None, ""},
                      RecipientCheckRow{"DomainKeyServes", {"x@Example.com"}, RecipientGap::None, ""},
                      RecipientCheckRow{"FirstWithoutKey",
                                        {"alice@example.com", "carol@example.net", "dan@example.net"},
                                        RecipientGap::NoKey,
                                        "carol@example.net"},
                      // A domain key serves only its own domain, not one ending in it.
                      RecipientCheckRow{"OtherDomain", {"x@sub.example.com"}, RecipientGap::NoKey, "x@sub.example.com"},
                      RecipientCheckRow{"NoneAsked", {}, RecipientGap::None, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Refusals, OwnKeyBeforeTheDomainKey) {
    bool viaDomain = true;
    EXPECT_EQ(ServingKey(chain, "Alice@example.com", &viaDomain), chain.FindPublicKey("alice@example.com"));
    EXPECT_FALSE(viaDomain);
    EXPECT_EQ(ServingKey(chain, "x@example.com", &viaDomain), chain.FindPublicKey("@example.com"));
    EXPECT_TRUE(viaDomain);
    EXPECT_EQ(ServingKey(chain, "x@example.net", &viaDomain), nullptr);
    EXPECT_FALSE(viaDomain);
    EXPECT_EQ(ServingDomainKey(chain, "x@example.com"), "@example.com");
    EXPECT_EQ(ServingDomainKey(chain, "alice@example.com"), "");
}

// Private keys alone carry no message: that is "no public keys", whatever
// the recipients.
TEST(RecipientCheck, NoPublicKeysBeforeAnyRecipient) {
    Keychain privateOnly;
    LoadKeys(privateOnly, {"alice@example.com#.privrsa"});
    const Keychain empty;
    for (const Keychain* c : {static_cast<const Keychain*>(&privateOnly), &empty}) {
        EXPECT_FALSE(HasPublicKey(*c));
        EXPECT_EQ(CheckRecipientKeys(*c, {"alice@example.com"}).gap, RecipientGap::NoPublicKeys);
        EXPECT_EQ(CheckRecipientKeys(*c, {}).gap, RecipientGap::NoPublicKeys);
    }
}

// The subject is trimmed first: blanks and line ends around it are no line
// break in it.
TEST(SubjectRule, RefusesALineBreakInsideOrTooManyBytes) {
    const struct {
        std::string subject;
        RoadMessage refusal;
    } rows[] = {
        {"", RoadMessage::None},
        {"Lunch", RoadMessage::None},
        {" \tLunch\r\n", RoadMessage::None},
        {"\r\n", RoadMessage::None},
        {"Lunch\nat one", RoadMessage::SubjectLineBreak},
        {"Lunch\rat one", RoadMessage::SubjectLineBreak},
        {"Lunch\r\nat one\r\n", RoadMessage::SubjectLineBreak},
        {std::string(kMaxHeadLineBytes, 's') + "\r\n", RoadMessage::None},
        {std::string(kMaxHeadLineBytes + 1, 's'), RoadMessage::SubjectTooLong},
        {std::string(kMaxHeadLineBytes + 1, 's') + "\n" + "x", RoadMessage::SubjectLineBreak},
    };
    for (const auto& row : rows) EXPECT_EQ(SubjectRefusal(row.subject), row.refusal) << row.subject.substr(0, 20);
}

}  // namespace
}  // namespace kalmo
