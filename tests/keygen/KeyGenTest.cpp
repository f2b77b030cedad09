#include "keys/KeyGen.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>

#include "keygen/KeyGenTestSupport.h"

namespace kalmo {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::ScriptedPrompt;

// Keys made here unlock in a millisecond; the real count has a test of its own.
constexpr unsigned kQuickIterations = 1000;

KeyGenOptions Quick(const ScratchDir& dir, const std::string& address) {
    KeyGenOptions o;
    o.address = address;
    o.owner = "Test Owner";
    o.bits = kMinKeyBits;
    o.keyDir = dir.Path().string();
    o.passphrase = "correct horse";
    o.pbkdf2Iterations = kQuickIterations;
    return o;
}

std::string FirstLine(const std::string& text, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(KeyGen, PairLoadsIntoKeychainAndMatches) {
    ScratchDir dir;
    KeyGenResult result;
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(Quick(dir, "alice@example.com"), result, error)) << error;

    const std::string pubBytes = ReadBytes(result.publicPath);
    const std::string privBytes = ReadBytes(result.privatePath);
    EXPECT_EQ(FirstLine(pubBytes, 0), "keyid: " + result.keyid);
    EXPECT_EQ(FirstLine(pubBytes, 1), "owner: Test Owner");
    EXPECT_EQ(FirstLine(pubBytes, 2), "email: alice@example.com");
    EXPECT_EQ(FirstLine(pubBytes, 3), "-----BEGIN RSA PUBLIC KEY-----");
    EXPECT_EQ(pubBytes.substr(0, pubBytes.find("-----")), privBytes.substr(0, privBytes.find("-----")));
    EXPECT_EQ(FirstLine(privBytes, 3), "-----BEGIN ENCRYPTED PRIVATE KEY-----");
    EXPECT_EQ(pubBytes.find('\r'), std::string::npos);

    Keychain chain;
    ScriptedPrompt prompt = test::Answering("correct horse");
    bool privLoaded = false, pubLoaded = false;
    test::LoadPair(chain, prompt, dir.Path().string(), "alice@example.com", privLoaded, pubLoaded);
    ASSERT_TRUE(privLoaded);
    ASSERT_TRUE(pubLoaded);
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"Test Owner <alice@example.com>"});

    const KeyRecord* priv = chain.FindPrivateKey("ALICE@example.com");
    const KeyRecord* pub = chain.FindPublicKey("alice@example.com");
    ASSERT_NE(priv, nullptr);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(priv->key.get(), pub->key.get()), 1);
    EXPECT_EQ(EVP_PKEY_get_bits(pub->key.get()), kMinKeyBits);
    EXPECT_EQ(priv->keyid, result.keyid);
    EXPECT_EQ(pub->keyid, result.keyid);
    EXPECT_EQ(result.keyid.size(), 32u);
}

TEST(KeyGen, WrongPassphraseDoesNotUnlock) {
    ScratchDir dir;
    KeyGenResult result;
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(Quick(dir, "bob@example.org"), result, error)) << error;
    Keychain chain;
    ScriptedPrompt prompt = test::Answering("correct horse ", "");
    bool privLoaded = true, pubLoaded = false;
    test::LoadPair(chain, prompt, dir.Path().string(), "bob@example.org", privLoaded, pubLoaded);
    EXPECT_FALSE(privLoaded);
    EXPECT_EQ(prompt.asked.size(), 3u);  // two wrong answers, then the cancel
}

TEST(KeyGen, DomainKeyServesEveryAddressOfTheDomain) {
    ScratchDir dir;
    KeyGenOptions o = Quick(dir, "@example.net");
    o.owner.clear();
    KeyGenResult result;
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(o, result, error)) << error;
    EXPECT_EQ(result.publicPath, (dir.Path() / "@example.net#.pubrsa").string());
    EXPECT_EQ(FirstLine(ReadBytes(result.publicPath), 1), "owner: @example.net");

    Keychain chain;
    ScriptedPrompt prompt = test::Answering(o.passphrase);
    bool privLoaded = false, pubLoaded = false;
    test::LoadPair(chain, prompt, dir.Path().string(), "@example.net", privLoaded, pubLoaded);
    ASSERT_TRUE(privLoaded && pubLoaded);
    const KeyRecord* domain = chain.FindDomainKey("someone@example.net");
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->address, "@example.net");
    EXPECT_NE(chain.FindPrivateKey("@example.net"), nullptr);
}

// mode 0600 for the private file however permissive the umask; the public
// file is readable by all.
TEST(KeyGen, FileModes) {
    ScratchDir dir;
    const mode_t old = umask(0);
    KeyGenResult result;
    std::string error;
    const bool ok = GenerateKeyPair(Quick(dir, "carol@example.net"), result, error);
    umask(old);
    ASSERT_TRUE(ok) << error;
    struct stat st {};
    ASSERT_EQ(stat(result.privatePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(result.publicPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Whichever half is in the way, nothing is written and nothing overwritten.
class KeyGenNoOverwrite : public testing::TestWithParam<const char*> {};

TEST_P(KeyGenNoOverwrite, ExistingFileIsKept) {
    ScratchDir dir;
    const std::string existing = dir.Write(std::string("dave@example.com") + GetParam(), "keep me\n");
    KeyGenResult result;
    std::string error;
    EXPECT_FALSE(GenerateKeyPair(Quick(dir, "dave@example.com"), result, error));
    EXPECT_EQ(error.rfind(kKeyFileExists, 0), 0u) << error;
    EXPECT_EQ(ReadBytes(existing), "keep me\n");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1);
}

INSTANTIATE_TEST_SUITE_P(EitherHalf, KeyGenNoOverwrite, testing::Values("#.privrsa", "#.pubrsa"));

TEST(KeyGen, SecondRunOverSameAddressIsRefused) {
    ScratchDir dir;
    KeyGenResult first, second;
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(Quick(dir, "erin@example.com"), first, error)) << error;
    const std::string before = ReadBytes(first.privatePath);
    EXPECT_FALSE(GenerateKeyPair(Quick(dir, "erin@example.com"), second, error));
    EXPECT_EQ(ReadBytes(first.privatePath), before);
}

// A symbolic link planted where the private key goes must not be followed.
TEST(KeyGen, DanglingLinkIsNotFollowed) {
    ScratchDir dir;
    const auto target = dir.Path() / "elsewhere";
    std::filesystem::create_symlink(target, dir.Path() / "fay@example.com#.privrsa");
    KeyGenResult result;
    std::string error;
    EXPECT_FALSE(GenerateKeyPair(Quick(dir, "fay@example.com"), result, error));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "fay@example.com#.pubrsa"));
}

TEST(KeyGen, MissingDirectoryFailsCleanly) {
    ScratchDir dir;
    KeyGenOptions o = Quick(dir, "gus@example.com");
    o.keyDir = (dir.Path() / "no" / "such").string();
    KeyGenResult result;
    std::string error;
    EXPECT_FALSE(GenerateKeyPair(o, result, error));
    EXPECT_EQ(error.rfind(kKeyWriteFailed, 0), 0u) << error;
}

struct OptionCase {
    const char* name;
    std::string address;
    std::string owner;
    int bits;
    std::string passphrase;
    const char* reason;  // nullptr: accepted
};

class KeyGenOptionCheck : public testing::TestWithParam<OptionCase> {};

TEST_P(KeyGenOptionCheck, RefusesWhatTheKeychainCouldNotUse) {
    const OptionCase& c = GetParam();
    KeyGenOptions o;
    o.address = c.address;
    o.owner = c.owner;
    o.bits = c.bits;
    o.passphrase = c.passphrase;
    std::string error;
    const bool ok = CheckKeyGenOptions(o, true, error);
    if (c.reason == nullptr) {
        EXPECT_TRUE(ok) << error;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
}

const std::string kPass = "pass";

INSTANTIATE_TEST_SUITE_P(
    Table, KeyGenOptionCheck,
    testing::Values(OptionCase{"Plain", "alice@example.com", "", 2048, kPass, nullptr},
                    OptionCase{"Domain", "@example.com", "Example", 3072, kPass, nullptr},
                    OptionCase{"LargestBits", "a@b", "", kMaxKeyBits, kPass, nullptr},
                    OptionCase{"LongestOwner", "a@b", std::string(251, 'o'), 2048, kPass, nullptr},
                    OptionCase{"LongestPassphrase", "a@b", "", 2048, std::string(kMaxPassphraseBytes, 'p'), nullptr},
                    OptionCase{"Utf8Owner", "a@b", "J\xC3\xB6rg M\xC3\xBCller", 2048, kPass, nullptr},
                    // Not UTF-8 (Latin-1): a screen would show it as something else.
                    OptionCase{"EightBitOwner", "a@b", "J\xF6rg M\xFCller", 2048, kPass, kBadOwner},
                    OptionCase{"TooFewBits", "a@b", "", 2047, kPass, kBadKeyBits},
                    OptionCase{"Bits1024", "a@b", "", 1024, kPass, kBadKeyBits},
                    OptionCase{"TooManyBits", "a@b", "", kMaxKeyBits + 1, kPass, kBadKeyBits},
                    OptionCase{"EmptyAddress", "", "", 2048, kPass, kBadAddress},
                    OptionCase{"NoAt", "alice", "", 2048, kPass, kBadAddress},
                    OptionCase{"NoDomain", "alice@", "", 2048, kPass, kBadAddress},
                    OptionCase{"TwoAts", "a@b@c", "", 2048, kPass, kBadAddress},
                    OptionCase{"Blank", "al ice@x", "", 2048, kPass, kBadAddress},
                    OptionCase{"Slash", "../x@y", "", 2048, kPass, kBadAddress},
                    OptionCase{"Hash", "a#b@x", "", 2048, kPass, kBadAddress},
                    OptionCase{"Bracket", "a]b@x", "", 2048, kPass, kBadAddress},
                    OptionCase{"Newline", "a@x\nowner: evil", "", 2048, kPass, kBadAddress},
                    OptionCase{"LongAddress", std::string(245, 'a') + "@x", "", 2048, kPass, kBadAddress},
                    OptionCase{"OwnerNewline", "a@b", "Eve\nemail: x@y", 2048, kPass, kBadOwner},
                    OptionCase{"OwnerTooLong", "a@b", std::string(252, 'o'), 2048, kPass, kBadOwner},
                    OptionCase{"EmptyPassphrase", "a@b", "", 2048, "", kEmptyPassphrase},
                    OptionCase{"NulInPassphrase", "a@b", "", 2048, std::string("ab\0cd", 5), kBadPassphrase},
                    OptionCase{"PassphraseTooLong", "a@b", "", 2048, std::string(kMaxPassphraseBytes + 1, 'p'),
                               kBadPassphrase}),
    [](const auto& info) { return std::string(info.param.name); });

// The one judgement both the window and keygen show: where "short" ends, and
// that what is refused is never merely short.
TEST(KeyGen, NewPassphraseStrength) {
    const struct {
        std::string passphrase;
        PassphraseStrength strength;
    } rows[] = {
        {"", PassphraseStrength::Empty},
        {"p", PassphraseStrength::Short},
        {std::string(kShortPassphraseBytes - 1, 'p'), PassphraseStrength::Short},
        {std::string(kShortPassphraseBytes, 'p'), PassphraseStrength::Fine},
        // Bytes, not characters: four two-byte letters and four blanks.
        {"\xC3\xA4 \xC3\xB6 \xC3\xBC \xC3\x9F ", PassphraseStrength::Fine},
        {std::string(kMaxPassphraseBytes, 'p'), PassphraseStrength::Fine},
        {std::string(kMaxPassphraseBytes + 1, 'p'), PassphraseStrength::TooLong},
        {std::string("ab\0cd", 5), PassphraseStrength::TooLong},
    };
    for (const auto& row : rows) EXPECT_EQ(JudgeNewPassphrase(row.passphrase), row.strength) << row.passphrase.size();
}

TEST(KeyGen, RefusedOptionsWriteNothing) {
    ScratchDir dir;
    KeyGenOptions o = Quick(dir, "hal@example.com");
    o.bits = 1024;
    KeyGenResult result;
    std::string error;
    EXPECT_FALSE(GenerateKeyPair(o, result, error));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The real thing: a calibrated count, PBES2 with PBKDF2-HMAC-SHA256 and
// AES-256-CBC, and it still unlocks.
TEST(KeyGen, PrivateBlockUsesStrongCalibratedEncryption) {
    ScratchDir dir;
    KeyGenOptions o = Quick(dir, "ivy@example.com");
    o.pbkdf2Iterations = 0;
    KeyGenResult result;
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(o, result, error)) << error;

    const test::Pkcs8Params p = test::ReadPkcs8Params(ReadBytes(result.privatePath));
    ASSERT_TRUE(p.parsed);
    EXPECT_EQ(p.scheme, NID_pbes2);
    EXPECT_EQ(p.kdf, NID_id_pbkdf2);
    EXPECT_EQ(p.prf, NID_hmacWithSHA256);
    EXPECT_EQ(p.cipher, NID_aes_256_cbc);
    EXPECT_GE(p.iterations, static_cast<long>(kMinPbkdf2Iterations));
    EXPECT_EQ(p.iterations, static_cast<long>(result.pbkdf2Iterations));
    EXPECT_GE(p.saltBytes, 16);

    Keychain chain;
    ScriptedPrompt prompt = test::Answering(o.passphrase);
    bool privLoaded = false, pubLoaded = false;
    test::LoadPair(chain, prompt, dir.Path().string(), o.address, privLoaded, pubLoaded);
    EXPECT_TRUE(privLoaded && pubLoaded);
}

TEST(KeyGen, CalibrationStaysWithinBounds) {
    const unsigned tiny = CalibratePbkdf2Iterations(1e-6);
    EXPECT_EQ(tiny, kMinPbkdf2Iterations);
    const unsigned normal = CalibratePbkdf2Iterations();
    EXPECT_GE(normal, kMinPbkdf2Iterations);
    EXPECT_EQ(normal % 10000, 0u);
    const unsigned huge = CalibratePbkdf2Iterations(1e9);
    EXPECT_GT(huge, normal);
    EXPECT_LE(huge, 100000000u);
}

}  // namespace
}  // namespace kalmo
