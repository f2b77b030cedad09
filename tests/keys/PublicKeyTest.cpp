// Fingerprints, sizes and the public key file text of the committed keys.
#include "keys/PublicKey.h"

#include <gtest/gtest.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "KeyTestSupport.h"
#include "keys/KeyFile.h"
#include "keys/Keychain.h"

namespace kalmo {
namespace {

using test::KeyDir;
using test::ReadBytes;

// The fingerprint worked out here without the code under test: the public
// key file's block decoded and encoded again by OpenSSL's own decoder and
// encoder as a PKCS #1 RSAPublicKey, its SHA-256 in upper-case hex, grouped.
std::string IndependentFingerprint(const std::string& publicFile) {
    const std::string pem = test::FixturePem(publicFile);
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", "type-specific", "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr),
        OSSL_DECODER_CTX_free);
    const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
    std::size_t left = pem.size();
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &data, &left) != 1) return "decode failed";
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key.get(), EVP_PKEY_PUBLIC_KEY, "DER", "type-specific", nullptr),
        OSSL_ENCODER_CTX_free);
    unsigned char* der = nullptr;
    std::size_t derLength = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &der, &derLength) != 1) return "encode failed";
    unsigned char digest[32];
    unsigned int digestLength = 0;
    EVP_Digest(der, derLength, digest, &digestLength, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    std::string text;
    for (unsigned i = 0; i < digestLength; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        if (i > 0 && i % 2 == 0) text += ' ';
        text += hex;
    }
    return text;
}

struct KeyCase {
    const char* name;
    const char* address;
    const char* passphrase;  // of the private key file
    int bits;
    KeyFitness fitness;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class CommittedKeys : public ::testing::TestWithParam<KeyCase> {};

// The private and the public file of a pair give one fingerprint, the one
// worked out independently; a private key's text holds its public half only.
TEST_P(CommittedKeys, FingerprintOfBothFilesAndTheirText) {
    const KeyCase& c = GetParam();
    const std::string publicFile = std::string(c.address) + "#.pubrsa";
    const std::string privateFile = std::string(c.address) + "#.privrsa";
    Keychain chain;
    chain.SetPassphrasePrompt([&](const std::string&) { return std::optional<std::string>(c.passphrase); });
    ASSERT_TRUE(chain.LoadKeyFile(publicFile, KeyDir() + publicFile));
    ASSERT_TRUE(chain.LoadKeyFile(privateFile, KeyDir() + privateFile));
    const KeyRecord& pub = chain.Records()[0];
    const KeyRecord& priv = chain.Records()[1];

    const std::string expected = IndependentFingerprint(publicFile);
    EXPECT_EQ(KeyFingerprint(pub.key.get()), expected);
    EXPECT_EQ(KeyFingerprint(priv.key.get()), expected);
    EXPECT_EQ(expected.size(), 79u);
    EXPECT_EQ(KeyIdFor(pub.key.get()).size(), 32u);
    EXPECT_EQ(KeyBits(priv.key.get()), c.bits);
    EXPECT_EQ(JudgeKey(pub.key.get()), c.fitness);

    // The committed public file is in the form the export writes, LF only.
    std::string committed = ReadBytes(KeyDir() + publicFile);
    std::erase(committed, '\r');
    EXPECT_EQ(PublicKeyFileText(pub), committed);
    EXPECT_EQ(PublicKeyFileText(priv), committed);
    EXPECT_EQ(PublicKeyFileText(priv).find("PRIVATE"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommittedKeys,
    ::testing::Values(KeyCase{"DomainKeyTraditionalClear", "@example.com", "", 2048, KeyFitness::Sound},
                      KeyCase{"TraditionalEncrypted", "alice@example.com", "alice secret", 2048, KeyFitness::Sound},
                      KeyCase{"Pkcs8Encrypted", "bob@example.org", "bob secret", 2048, KeyFitness::Sound},
                      KeyCase{"Pkcs8Clear", "carol@example.net", "", 2048, KeyFitness::Sound},
                      KeyCase{"TooSmallToCarryAMessage", "tiny@example.com", "", 512, KeyFitness::Unusable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PublicKey, NoKeyGivesNothing) {
    EXPECT_EQ(KeyFingerprint(nullptr), "");
    EXPECT_EQ(RsaPublicKeyPem(nullptr), "");
    EXPECT_EQ(KeyBits(nullptr), 0);
    EXPECT_EQ(JudgeKey(nullptr), KeyFitness::Unusable);
    EXPECT_EQ(PublicKeyFileText("k", "o", "a@b", nullptr), "");
}

// Where a key stops being sound and stops being usable at all.
TEST(PublicKey, FitnessBySize) {
    struct Row {
        int bits;
        KeyFitness fitness;
    };
    for (const Row row : {Row{768, KeyFitness::Weak}, Row{1024, KeyFitness::Weak}, Row{2048, KeyFitness::Sound}}) {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(row.bits)), EVP_PKEY_free);
        ASSERT_TRUE(key);
        EXPECT_EQ(JudgeKey(key.get()), row.fitness) << row.bits;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                           EVP_PKEY_free);
    EXPECT_EQ(JudgeKey(ec.get()), KeyFitness::Unusable);
    EXPECT_EQ(KeyFingerprint(ec.get()), "");
}

}  // namespace
}  // namespace kalmo
