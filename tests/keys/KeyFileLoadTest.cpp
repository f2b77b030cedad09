// Reading single key files: the committed fixtures in every PEM form, the
// header lines, and files that must be refused without harm.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <string>

#include "KeyTestSupport.h"

namespace kalmo {
namespace {

using test::FixturePem;
using test::Header;
using test::KeyDir;
using test::ScratchDir;
using test::ScriptedPrompt;

// --- The committed fixtures --------------------------------------------------

struct FixtureCase {
    const char* file;
    // Unencrypted keys still prompt once, so every case gives an answer; it is ignored for a plain
    // key.
    const char* passphrase;  // the one answer given; then the prompt cancels
    bool loads;
    const char* owner;
    int bits;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class FixtureLoad : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureLoad, LoadsEveryRsaFormAndRefusesTheOthers) {
    const FixtureCase& c = GetParam();
    Keychain chain;
    ScriptedPrompt prompt{{std::string(c.passphrase)}};
    chain.SetPassphrasePrompt(prompt.Bind());

    // The first argument is the name checked and the address taken from; the second is where the
    // bytes are read.
    ASSERT_EQ(chain.LoadKeyFile(c.file, KeyDir() + c.file), c.loads);
    if (!c.loads) {
        // A refused file leaves no partial record behind.
        EXPECT_TRUE(chain.Records().empty());
        return;
    }
    ASSERT_EQ(chain.Records().size(), 1u);
    const KeyRecord& r = chain.Records()[0];
    ASSERT_NE(r.key, nullptr);
    EXPECT_EQ(EVP_PKEY_is_a(r.key.get(), "RSA"), 1);
    EXPECT_EQ(EVP_PKEY_get_bits(r.key.get()), c.bits);
    EXPECT_EQ(r.owner, c.owner);
    EXPECT_FALSE(r.keyid.empty());
    const std::string name = c.file;
    // The address is the file name up to '#'; "@example.com#.privrsa" gives "@example.com".
    EXPECT_EQ(r.address, name.substr(0, name.find('#')));
    // The suffix alone decides whether the record is private.
    EXPECT_EQ(r.isPrivate, name.ends_with("#.privrsa"));
}

INSTANTIATE_TEST_SUITE_P(
    Committed, FixtureLoad,
    testing::Values(
        FixtureCase{"alice@example.com#.privrsa", "alice secret", true, "Alice Example",
                    2048},                                                                 // traditional, encrypted
        FixtureCase{"bob@example.org#.privrsa", "bob secret", true, "Bob Example", 2048},  // PKCS #8, encrypted
        FixtureCase{"carol@example.net#.privrsa", "", true, "Carol Example", 2048},        // PKCS #8, plain
        FixtureCase{"@example.com#.privrsa", "anything", true, "Example Domain", 2048},    // traditional, plain
        FixtureCase{"tiny@example.com#.privrsa", "", true, "Tiny Key",
                    512},                                           // too small for the cipher, not for the chain
        FixtureCase{"eve@example.com#.privrsa", "", false, "", 0},  // EC key
        FixtureCase{"alice@example.com#.pubrsa", "", true, "Alice Example", 2048},
        FixtureCase{"bob@example.org#.pubrsa", "", true, "Bob Example", 2048},
        FixtureCase{"carol@example.net#.pubrsa", "", true, "Carol Example", 2048},
        FixtureCase{"@example.com#.pubrsa", "", true, "Example Domain", 2048},
        FixtureCase{"tiny@example.com#.pubrsa", "", true, "Tiny Key", 512},
        FixtureCase{"dave@example.com#.pubrsa", "", false, "", 0}));  // SubjectPublicKeyInfo

TEST(FixtureLoad, PrivateAndPublicFilesOfOneOwnerHoldTheSameKey) {
    Keychain chain;
    // Answers are used in load order: Alice, Bob, then one for each of the three plain private
    // keys, which still prompt once.
    ScriptedPrompt prompt{{"alice secret", "bob secret", "", "", ""}};
    chain.SetPassphrasePrompt(prompt.Bind());
    for (const char* address :
         {"alice@example.com", "bob@example.org", "carol@example.net", "@example.com", "tiny@example.com"}) {
        const std::string priv = std::string(address) + "#.privrsa";
        const std::string pub = std::string(address) + "#.pubrsa";
        ASSERT_TRUE(chain.LoadKeyFile(priv, KeyDir() + priv)) << address;
        ASSERT_TRUE(chain.LoadKeyFile(pub, KeyDir() + pub)) << address;
        const KeyRecord* p = chain.FindPrivateKey(address);
        const KeyRecord* q = chain.FindPublicKey(address);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(q, nullptr);
        // The private and public files of each address hold the same key, and the same keyid.
        EXPECT_EQ(EVP_PKEY_eq(p->key.get(), q->key.get()), 1) << address;
        EXPECT_EQ(p->keyid, q->keyid) << address;
    }
    // A private record can unwrap, so it must carry the private exponent.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(chain.FindPrivateKey("alice@example.com")->key.get(), nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
    EVP_PKEY_CTX_free(ctx);
}

TEST(FixtureLoad, PrivateNumbersLiveInTheLockedHeap) {
    Keychain chain;
    // Without an initialised OpenSSL secure heap there is nothing to measure.
    if (CRYPTO_secure_malloc_initialized() == 0) GTEST_SKIP() << "no secure heap in this process";
    const std::size_t before = CRYPTO_secure_used();
    ScriptedPrompt prompt{{""}};
    chain.SetPassphrasePrompt(prompt.Bind());
    ASSERT_TRUE(chain.LoadKeyFile("carol@example.net#.privrsa", KeyDir() + "carol@example.net#.privrsa"));
    // Loading a private key raises the secure heap's usage, so at least part of it was allocated
    // there.
    EXPECT_GT(CRYPTO_secure_used(), before);
}

// --- Header lines ------------------------------------------------------------

struct HeaderCase {
    const char* what;
    std::string header;  // put in front of carol's public block
    bool loads;
    std::string keyid;
    std::string owner;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class HeaderLines : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderLines, FollowTheFixedPrefixesAndTheLineBuffer) {
    const HeaderCase& c = GetParam();
    ScratchDir dir;
    // The file name spells the address in mixed case, while the "email:" lines use lower case, so
    // the two are compared regardless of case.
    const std::string name = "Carol@Example.NET#.pubrsa";
    const std::string path = dir.Write(name, c.header + FixturePem("carol@example.net#.pubrsa"));
    Keychain chain;
    ASSERT_EQ(chain.LoadKeyFile(name, path), c.loads);
    if (!c.loads) return;
    const KeyRecord& r = chain.Records().at(0);
    EXPECT_EQ(r.keyid, c.keyid);
    EXPECT_EQ(r.owner, c.owner);
    EXPECT_EQ(r.address, "Carol@Example.NET") << "the address is spelled as the file name spells it";
}

// "owner: " + filler + LF makes a line of exactly n bytes.
std::string OwnerLineOf(std::size_t n) { return "owner: " + std::string(n - 8, 'o') + "\n"; }

// A 259-byte owner line with its line feed loads; 260 bytes or more refuse the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLines,
    testing::Values(
        HeaderCase{"plain", Header("k1", "Carol Example", "carol@example.net"), true, "k1", "Carol Example"},
        HeaderCase{"crlf", "keyid: k1\r\nowner: Carol Example\r\nemail: carol@example.net\r\n", true, "k1",
                   "Carol Example"},
        HeaderCase{"no blank after the colon", "keyid:k1\nowner:Carol\nemail:carol@example.net\n", true, "k1", "Carol"},
        HeaderCase{"every white space trimmed",
                   "keyid:\t k1 \v\nowner: \f Carol  Ex \t\r\nemail:  carol@example.net \r\n", true, "k1", "Carol  Ex"},
        HeaderCase{"empty values", "keyid:\nowner:   \nemail: carol@example.net\n", true, "", ""},
        HeaderCase{"email in other case", Header("k1", "C", "CAROL@example.net"), true, "k1", "C"},
        HeaderCase{"line of 259 bytes", "keyid: k1\n" + OwnerLineOf(259) + "email: carol@example.net\n", true, "k1",
                   std::string(251, 'o')},
        HeaderCase{"line of 260 bytes", "keyid: k1\n" + OwnerLineOf(260) + "email: carol@example.net\n", false, "", ""},
        HeaderCase{"line of 300 bytes", "keyid: k1\n" + OwnerLineOf(300) + "email: carol@example.net\n", false, "", ""},
        HeaderCase{"lines out of order", "owner: C\nkeyid: k1\nemail: carol@example.net\n", false, "", ""},
        HeaderCase{"blank before the prefix", " keyid: k1\nowner: C\nemail: carol@example.net\n", false, "", ""},
        HeaderCase{"blank line first", "\nkeyid: k1\nowner: C\nemail: carol@example.net\n", false, "", ""},
        HeaderCase{"prefix in capitals", "Keyid: k1\nowner: C\nemail: carol@example.net\n", false, "", ""},
        HeaderCase{"other address", Header("k1", "C", "carol@example.com"), false, "", ""},
        HeaderCase{"address with extra text", Header("k1", "C", "carol@example.net x"), false, "", ""},
        HeaderCase{"email missing", "keyid: k1\nowner: C\n", false, "", ""}));

TEST(HeaderLinesCut, CrLfAndLfFilesReadAlike) {
    ScratchDir dir;
    const std::string lf =
        Header("id 7", "Carol Example", "carol@example.net") + FixturePem("carol@example.net#.pubrsa");
    std::string crlf;
    // Puts a CR before every LF, so the header lines and the PEM body all end in CRLF.
    for (char ch : lf) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    Keychain chain;
    ASSERT_TRUE(chain.LoadKeyFile("carol@example.net#.pubrsa", dir.Write("lf#.pubrsa", lf)));
    ASSERT_TRUE(chain.LoadKeyFile("carol@example.net#.pubrsa", dir.Write("crlf#.pubrsa", crlf)));
    const KeyRecord& a = chain.Records().at(0);
    const KeyRecord& b = chain.Records().at(1);
    EXPECT_EQ(a.keyid, b.keyid);
    EXPECT_EQ(a.owner, b.owner);
    EXPECT_EQ(EVP_PKEY_eq(a.key.get(), b.key.get()), 1);
}

TEST(HeaderLinesCut, FewerThanThreeLinesAreRefused) {
    ScratchDir dir;
    const std::string full = Header("k", "C", "carol@example.net");
    for (const std::string& content : {std::string(), std::string("keyid: k"), std::string("keyid: k\nowner: C\n"),
                                       full.substr(0, full.size() - 1)}) {
        // A fresh Keychain each time, and each write overwrites the same file.
        Keychain chain;
        EXPECT_FALSE(chain.LoadKeyFile("carol@example.net#.pubrsa", dir.Write("f#.pubrsa", content)))
            << testing::PrintToString(content);
    }
}

// --- Files that must be refused ---------------------------------------------

TEST(RefusedFiles, BadFileNameIsRefusedBeforeTheFileIsRead) {
    Keychain chain;
    ScriptedPrompt prompt{{"alice secret"}};
    chain.SetPassphrasePrompt(prompt.Bind());
    // The extension check on the name is case-sensitive and comes first, so the prompt is never
    // called.
    EXPECT_FALSE(chain.LoadKeyFile("alice@example.com#.PRIVRSA", KeyDir() + "alice@example.com#.privrsa"));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST(RefusedFiles, PathsThatAreNoReadableRegularFile) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path() / "sub#.pubrsa");
    ASSERT_EQ(mkfifo((dir.Path() / "pipe#.pubrsa").c_str(), 0600), 0);
    Keychain chain;
    // A directory and a missing path are both refused without a record.
    EXPECT_FALSE(chain.LoadKeyFile("sub#.pubrsa", (dir.Path() / "sub#.pubrsa").string()));
    EXPECT_FALSE(chain.LoadKeyFile("none#.pubrsa", (dir.Path() / "none#.pubrsa").string()));
    // Nobody writes to the pipe: a blocking open would never return.
    EXPECT_FALSE(chain.LoadKeyFile("pipe#.pubrsa", (dir.Path() / "pipe#.pubrsa").string()));
    EXPECT_TRUE(chain.Records().empty());
}

TEST(RefusedFiles, LeaveNothingInTheLibraryErrorQueue) {
    Keychain chain;
    ScriptedPrompt prompt{{"wrong"}};
    chain.SetPassphrasePrompt(prompt.Bind());
    // Clears errors left by earlier tests, so only these two loads are measured.
    ERR_clear_error();
    EXPECT_FALSE(chain.LoadKeyFile("dave@example.com#.pubrsa", KeyDir() + "dave@example.com#.pubrsa"));
    // "wrong" fails and the script then cancels, so Alice's file is refused after two prompts.
    EXPECT_FALSE(chain.LoadKeyFile("alice@example.com#.privrsa", KeyDir() + "alice@example.com#.privrsa"));
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(RefusedFiles, OversizedFileIsRefused) {
    ScratchDir dir;
    std::string content = Header("k", "C", "carol@example.net") + FixturePem("carol@example.net#.pubrsa");
    // 2 << 20 appends 2 MiB of line feeds after a valid key, so only the size causes the refusal.
    content.append(std::size_t{2} << 20, '\n');
    Keychain chain;
    EXPECT_FALSE(chain.LoadKeyFile("carol@example.net#.pubrsa", dir.Write("carol@example.net#.pubrsa", content)));
}

struct KeyBody {
    const char* what;
    std::string body;  // after valid header lines
    bool loadsAsPublic = false;
    bool loadsAsPrivate = false;
};

void PrintTo(const KeyBody& c, std::ostream* os) { *os << c.what; }

// Half the PEM text cuts the block inside its base64 body, before the END line.
std::string Truncated(const char* fixture) {
    const std::string pem = FixturePem(fixture);
    return pem.substr(0, pem.size() / 2);
}

// 4096 bytes from a fixed arithmetic pattern, the same on each run.
std::string Binary() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) & 0xFF);
    return bytes;
}

// Each block in a public and in a private key file; only the right kind of
// RSA block may load.
const std::vector<KeyBody>& KeyBodies() {
    // A function-local static builds the table once, on first use by INSTANTIATE_TEST_SUITE_P.
    static const std::vector<KeyBody> bodies = {
        {"nothing", ""},
        {"binary", Binary()},
        {"truncated public", Truncated("carol@example.net#.pubrsa")},
        {"truncated plain private", Truncated("carol@example.net#.privrsa")},
        {"truncated traditional private", Truncated("@example.com#.privrsa")},
        {"begin line only", "-----BEGIN RSA PUBLIC KEY-----\n"},
        {"bad base64", "-----BEGIN RSA PUBLIC KEY-----\n!!!!\n-----END RSA PUBLIC KEY-----\n"},
        {"mismatched end", "-----BEGIN RSA PUBLIC KEY-----\nMAA=\n-----END RSA PRIVATE KEY-----\n"},
        {"SubjectPublicKeyInfo", FixturePem("dave@example.com#.pubrsa")},
        {"EC private block", FixturePem("eve@example.com#.privrsa")},
        {"PKCS #8 private block", FixturePem("carol@example.net#.privrsa"), false, true},
        {"traditional private block", FixturePem("@example.com#.privrsa"), false, true},
        {"PKCS #1 public block", FixturePem("carol@example.net#.pubrsa"), true, false},
    };
    return bodies;
}

class KeyBlockKind : public testing::TestWithParam<KeyBody> {};

TEST_P(KeyBlockKind, PublicFileTakesOnlyAnRsaPublicKeyBlock) {
    const KeyBody& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Write("x@y.z#.pubrsa", Header("k", "X", "x@y.z") + c.body);
    Keychain chain;
    EXPECT_EQ(chain.LoadKeyFile("x@y.z#.pubrsa", path), c.loadsAsPublic);
}

// None of these blocks is encrypted, so no passphrase can change the outcome:
// one prompt, then the file is refused instead of asking again and again.
TEST_P(KeyBlockKind, PrivateFileIsDecidedAfterOnePrompt) {
    const KeyBody& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Write("x@y.z#.privrsa", Header("k", "X", "x@y.z") + c.body);
    Keychain chain;
    ScriptedPrompt prompt{{"one", "two", "three"}};
    chain.SetPassphrasePrompt(prompt.Bind());
    EXPECT_EQ(chain.LoadKeyFile("x@y.z#.privrsa", path), c.loadsAsPrivate);
    // Exactly one prompt, even for bodies holding no key and for plain private blocks that need no
    // passphrase.
    EXPECT_EQ(prompt.asked.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Bodies, KeyBlockKind, testing::ValuesIn(KeyBodies()));

// A damaged encrypted block cannot be told from a wrong passphrase.
TEST(RefusedFiles, DamagedEncryptedBlockIsAskedForUntilCancelled) {
    std::string pem = FixturePem("alice@example.com#.privrsa");
    // The blank line ends the encryption headers; body is the first byte of the base64 after it.
    const std::size_t body = pem.find("\n\n") + 2;  // after the DEK-Info header
    // Swaps that byte between 'A' and 'B', so it always differs from the original.
    pem[body] = pem[body] == 'A' ? 'B' : 'A';
    ScratchDir dir;
    const std::string path = dir.Write("x@y.z#.privrsa", Header("k", "X", "x@y.z") + pem);
    Keychain chain;
    ScriptedPrompt prompt{{"alice secret", "alice secret"}};
    chain.SetPassphrasePrompt(prompt.Bind());
    EXPECT_FALSE(chain.LoadKeyFile("x@y.z#.privrsa", path));
    // Both correct answers fail on the damaged block, and the third ask finds no answer and
    // cancels.
    EXPECT_EQ(prompt.asked.size(), 3u);
}

}  // namespace
}  // namespace kalmo
