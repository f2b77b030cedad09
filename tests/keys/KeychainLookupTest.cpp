// Lookups by address over a loaded chain.
#include <gtest/gtest.h>

#include <string>

#include "KeyTestSupport.h"

namespace kalmo {
namespace {

using test::FixturePem;
using test::Header;
using test::KeyDir;
using test::ScratchDir;
using test::ScriptedPrompt;

// Each test starts with five files loaded in a fixed order, so Records() holds alice's private key
// at index 0, the domain's private key at 1, alice's public key at 2, the domain's public key at 3
// and carol's public key at 4.
class KeychainLookup : public testing::Test {
protected:
    void SetUp() override {
        // The prompt gives the right passphrase only when the key text names alice. Any other key
        // gets an empty answer, which is enough for the domain's private key file because it is
        // not encrypted.
        chain.SetPassphrasePrompt([](const std::string& keyText) -> std::optional<std::string> {
            if (keyText.find("alice@") != std::string::npos) return "alice secret";
            return "";
        });
        // The order of this list fixes the Records() indexes that the tests compare pointers
        // against.
        for (const char* file : {"alice@example.com#.privrsa", "@example.com#.privrsa", "alice@example.com#.pubrsa",
                                 "@example.com#.pubrsa", "carol@example.net#.pubrsa"}) {
            ASSERT_TRUE(chain.LoadKeyFile(file, KeyDir() + file)) << file;
        }
    }
    Keychain chain;
};

TEST_F(KeychainLookup, PublicAndPrivateRecordsOfOneAddressAreKeptApart) {
    const KeyRecord* pub = chain.FindPublicKey("alice@example.com");
    const KeyRecord* priv = chain.FindPrivateKey("alice@example.com");
    ASSERT_NE(pub, nullptr);
    ASSERT_NE(priv, nullptr);
    EXPECT_FALSE(pub->isPrivate);
    EXPECT_TRUE(priv->isPrivate);
    // FindPublicKey and FindPrivateKey return pointers into Records(), not copies. The pub and
    // priv records are told apart by position, and the position follows the load order.
    EXPECT_EQ(pub, &chain.Records()[2]);
    EXPECT_EQ(priv, &chain.Records()[0]);

    EXPECT_EQ(chain.FindPrivateKey("carol@example.net"), nullptr);
    EXPECT_EQ(chain.FindPublicKey("nobody@example.net"), nullptr);
    // An empty address matches no record, not even the domain records whose address begins with
    // "@".
    EXPECT_EQ(chain.FindPublicKey(""), nullptr);
}

TEST_F(KeychainLookup, AddressesMatchIgnoringAsciiCaseOnly) {
    EXPECT_EQ(chain.FindPublicKey("ALICE@Example.Com"), chain.FindPublicKey("alice@example.com"));
    EXPECT_EQ(chain.FindPrivateKey("Alice@EXAMPLE.com"), chain.FindPrivateKey("alice@example.com"));
    // A trailing blank is not trimmed, so the lookup fails.
    EXPECT_EQ(chain.FindPublicKey("alice@example.com "), nullptr);
    // Latin-1 capital A with grave: no folding beyond ASCII.
    EXPECT_EQ(chain.FindPublicKey("\xC0lice@example.com"), nullptr);
}

TEST_F(KeychainLookup, DomainKeyServesAnyAddressAtItsDomain) {
    const KeyRecord* domain = chain.FindDomainKey("someone@example.com");
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->address, "@example.com");
    EXPECT_FALSE(domain->isPrivate);
    EXPECT_EQ(chain.FindDomainKey("SomeOne@EXAMPLE.COM"), domain);
    EXPECT_EQ(chain.FindDomainKey("@example.com"), domain);
    // A public lookup by address never falls back to the domain key.
    EXPECT_EQ(chain.FindPublicKey("someone@example.com"), nullptr);

    EXPECT_EQ(chain.FindDomainKey("someone@example.net"), nullptr);
    // The domain must match exactly, so a subdomain is not served by its parent's key.
    EXPECT_EQ(chain.FindDomainKey("someone@sub.example.com"), nullptr);
    EXPECT_EQ(chain.FindDomainKey("no-at-sign"), nullptr);
    EXPECT_EQ(chain.FindDomainKey("someone@"), nullptr);
    // The domain is taken from the first "@".
    EXPECT_EQ(chain.FindDomainKey("a@b@example.com"), nullptr);
}

// Three files whose addresses differ only in case are all loaded, none replacing another. A
// case-insensitive lookup then returns the first one in load order.
TEST(KeychainLookupEdges, AddressesDifferingInCaseAreAllLoadedAndTheFirstWins) {
    ScratchDir dir;
    const std::string pem = FixturePem("carol@example.net#.pubrsa");
    Keychain chain;
    for (const char* address : {"Ann@x.org", "ann@x.org", "ANN@X.ORG"}) {
        const std::string name = std::string(address) + "#.pubrsa";
        ASSERT_TRUE(chain.LoadKeyFile(name, dir.Write(name, Header("k", address, "ann@x.org") + pem)));
    }
    ASSERT_EQ(chain.Records().size(), 3u);
    EXPECT_EQ(chain.FindPublicKey("ann@x.org"), &chain.Records()[0]);
    EXPECT_EQ(chain.FindPublicKey("ANN@X.ORG"), &chain.Records()[0]);
    // Each record keeps its address as spelled in its file name, here the upper-case one.
    EXPECT_EQ(chain.Records()[2].address, "ANN@X.ORG");
}

TEST(KeychainLookupEdges, DomainLookupUsesPublicRecordsOnly) {
    Keychain chain;
    // One empty answer is enough, because this domain private key file is not encrypted.
    ScriptedPrompt prompt{{""}};
    chain.SetPassphrasePrompt(prompt.Bind());
    ASSERT_TRUE(chain.LoadKeyFile("@example.com#.privrsa", KeyDir() + "@example.com#.privrsa"));
    EXPECT_EQ(chain.FindDomainKey("x@example.com"), nullptr);
    // The private record can be found directly, with its case ignored, but FindDomainKey just
    // above skips it.
    EXPECT_NE(chain.FindPrivateKey("@EXAMPLE.COM"), nullptr);
}

// "user@" is no address, and a bare "@" key no domain key: the one never
// finds the other, and neither serves a real address.
TEST(KeychainLookupEdges, AddressEndingInAtSignIsServedByNoKey) {
    ScratchDir dir;
    const std::string pem = FixturePem("carol@example.net#.pubrsa");
    Keychain chain;
    // The key is loaded with the bare "@" as its address.
    ASSERT_TRUE(chain.LoadKeyFile("@#.pubrsa", dir.Write("@#.pubrsa", Header("k", "At", "@") + pem)));
    EXPECT_EQ(chain.FindDomainKey("user@"), nullptr);
    EXPECT_EQ(chain.FindDomainKey("user@example.com"), nullptr);
}

TEST(KeychainLookupEdges, DomainFileWithCapitalisedEmailLine) {
    ScratchDir dir;
    const std::string name = "@example.org#.pubrsa";
    Keychain chain;
    ASSERT_TRUE(chain.LoadKeyFile(
        name, dir.Write(name, Header("k", "Org", "@EXAMPLE.ORG") + FixturePem("bob@example.org#.pubrsa"))));
    const KeyRecord* domain = chain.FindDomainKey("bob@example.org");
    ASSERT_NE(domain, nullptr);
    // The record's address follows the file name's lower case, not the capitalised third Header
    // field.
    EXPECT_EQ(domain->address, "@example.org");
}

}  // namespace
}  // namespace kalmo
