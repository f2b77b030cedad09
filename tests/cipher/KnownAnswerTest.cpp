// The message body checked against an independent computation: Twofish
// through libgcrypt (itself checked against the published vectors here), the
// pad stream from a separately seeded CIsaac, and zlib driven directly.
#include <gtest/gtest.h>

#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <cstring>

#include "CipherTestSupport.h"

namespace kalmo {
namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Twofish in ECB over whole blocks through libgcrypt.
std::string Twofish(const std::string& key, std::string data, bool decrypt = false) {
    gcry_check_version(nullptr);
    gcry_cipher_hd_t hd;
    EXPECT_EQ(gcry_cipher_open(&hd, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_ECB, 0), 0u);
    EXPECT_EQ(gcry_cipher_setkey(hd, key.data(), key.size()), 0u);
    auto* p = reinterpret_cast<unsigned char*>(data.data());
    EXPECT_EQ(decrypt ? gcry_cipher_decrypt(hd, p, data.size(), nullptr, 0)
                      : gcry_cipher_encrypt(hd, p, data.size(), nullptr, 0),
              0u);
    gcry_cipher_close(hd);
    return data;
}

struct TwofishVector {
    const char* source;
    const char* key;
    const char* plain;
    const char* cipher;
};

class TwofishVectors : public testing::TestWithParam<TwofishVector> {};

TEST_P(TwofishVectors, MatchPublishedValues) {
    const TwofishVector& v = GetParam();
    const std::string key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    EXPECT_EQ(Twofish(key, plain), cipher) << v.source;
    EXPECT_EQ(Twofish(key, cipher, true), plain) << v.source;
}

INSTANTIATE_TEST_SUITE_P(
    Published, TwofishVectors,
    testing::Values(
        // Twofish paper, ECB_TBL.TXT, 256-bit key, I=1 and I=2.
        TwofishVector{"ECB_TBL 256 I=1", "0000000000000000000000000000000000000000000000000000000000000000",
                      "00000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
        TwofishVector{"ECB_TBL 256 I=2", "0000000000000000000000000000000000000000000000000000000000000000",
                      "57FF739D4DC92C1BD7FC01700CC8216F", "D43BB7556EA32E46F2A282B7D45B4E0D"},
        // Twofish paper, full-key example for 256-bit keys.
        TwofishVector{"paper 256-bit example", "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
                      "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"}));

std::string Le(std::uint32_t w) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(w >> (8 * i));
    return s;
}

// The zlib stream the format prescribes for the given pieces: level 1,
// window bits 9, memory level 9, a sync flush after every piece but the
// last, which finishes the stream.
std::string ReferenceStream(const std::vector<std::string>& pieces) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, 9, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    std::vector<unsigned char> area(65536);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].data()));
        zs.avail_in = static_cast<uInt>(pieces[i].size());
        zs.next_out = area.data();
        zs.avail_out = static_cast<uInt>(area.size());
        const bool last = i + 1 == pieces.size();
        EXPECT_EQ(deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
        out.append(reinterpret_cast<char*>(area.data()), area.size() - zs.avail_out);
    }
    deflateEnd(&zs);
    return out;
}

std::string RsaOaepDecrypt(EVP_PKEY* key, const std::string& in) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EXPECT_GT(EVP_PKEY_decrypt_init(ctx), 0);
    EXPECT_GT(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING), 0);
    std::string out(EVP_PKEY_get_size(key), '\0');
    std::size_t n = out.size();
    EXPECT_GT(EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                               reinterpret_cast<const unsigned char*>(in.data()), in.size()),
              0);
    EVP_PKEY_CTX_free(ctx);
    out.resize(n);
    return out;
}

TEST(KnownAnswer, BodyMatchesIndependentComputation) {
    auto publicKeys = test::LoadFixtureKeys({"carol@example.net#.pubrsa"});
    auto privateKeys = test::LoadFixtureKeys({"carol@example.net#.privrsa"});
    ASSERT_EQ(publicKeys->Records().size(), 1u);
    ASSERT_EQ(privateKeys->Records().size(), 1u);

    // Two pieces, so that the pad stream has to run on across calls.
    std::string first, second;
    for (int i = 0; i < 300; ++i) first += "line " + std::to_string(i * 7919 % 1000) + " of the known-answer text\r\n";
    for (int i = 0; i < 200; ++i) second += static_cast<char>('A' + (i * i + 3 * i) % 26);

    auto shared = test::SeededGenerator(42);
    auto twin = test::SeededGenerator(42);
    KalmoCipher cipher;
    cipher.SetKeychain(publicKeys.get());
    cipher.SetGenerator(shared.get());

    std::string info, out;
    ASSERT_EQ(cipher.StartEncrypt(test::Recipients({"carol@example.net"}), info), CipherStatus::Started);
    std::string message;
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt(first, out, false)));
    message += out;
    ASSERT_EQ(cipher.Encrypt(second, out, true), CipherStatus::Ok);
    message += out;

    // The session block: 2 + 2 + 8 words of the shared generator, in order.
    std::string block;
    for (int i = 0; i < 12; ++i) block += Le(twin->GetRandom());
    const std::string otpMask = block.substr(0, 8), padSeed = block.substr(8, 8), sessionKey = block.substr(16, 32);

    // Preamble: one entry for a 2048-bit key, then the terminator.
    const std::string head = "[256:carol@example.net]";
    ASSERT_EQ(message.compare(0, head.size(), head), 0);
    ASSERT_EQ(message[head.size() + 256], '\n');
    EXPECT_EQ(RsaOaepDecrypt(privateKeys->Records()[0].key.get(), message.substr(head.size(), 256)), block);
    const std::string body = message.substr(head.size() + 257);

    // Pad stream R0 = mask | w0 | w1, then four words per pad.
    CIsaac padGen;
    ASSERT_TRUE(padGen.InitSession(reinterpret_cast<const std::uint8_t*>(padSeed.data()), 8));
    std::string pad = otpMask;
    pad += Le(padGen.GetRandom());  // w0 and w1 in separate statements: their order matters
    pad += Le(padGen.GetRandom());

    const std::string stream = ReferenceStream({first, second});
    ASSERT_EQ(stream.compare(0, 2, "\x18\x19"), 0);
    ASSERT_EQ(body.size(), (stream.size() + 15) / 16 * 16);
    for (std::size_t at = 0; at < body.size(); at += 16) {
        std::string plain = stream.substr(at, 16);
        std::string masked(16, '\0');
        if (plain.size() == 16) {
            for (int i = 0; i < 16; ++i) masked[i] = static_cast<char>(plain[i] ^ pad[i]);
            EXPECT_EQ(Twofish(sessionKey, masked), body.substr(at, 16)) << "block " << at / 16;
        } else {
            // The last block: the stream's tail, then fill bytes of any value.
            const std::string opened = Twofish(sessionKey, body.substr(at, 16), true);
            for (std::size_t i = 0; i < plain.size(); ++i)
                EXPECT_EQ(static_cast<char>(opened[i] ^ pad[i]), plain[i]) << "tail byte " << i;
        }
        pad.clear();
        for (int i = 0; i < 4; ++i) pad += Le(padGen.GetRandom());
    }

    // The same message decrypts to the two pieces.
    cipher.SetKeychain(privateKeys.get());
    const auto calls = test::DecryptInRuns(cipher, message, {});
    EXPECT_EQ(calls[0].status, CipherStatus::Ok);
    EXPECT_EQ(calls[0].text, first + second);
}

// Text with NULs comes back as zlib's output per 16-byte block, each
// block's part cut at its first NUL; computed here straight from the stream.
TEST(KnownAnswer, NulEndsEachBlocksText) {
    auto publicKeys = test::LoadFixtureKeys({"carol@example.net#.pubrsa"});
    auto privateKeys = test::LoadFixtureKeys({"carol@example.net#.privrsa"});
    std::string text;
    for (int i = 0; i < 6000; ++i) text += (i % 997 == 500) ? '\0' : static_cast<char>('a' + (i * 7 + i / 13) % 26);

    const std::string stream = ReferenceStream({text});
    std::string expected;
    z_stream zs{};
    ASSERT_EQ(inflateInit2(&zs, 9), Z_OK);
    std::vector<unsigned char> area(32768);
    for (std::size_t at = 0; at + 16 <= stream.size(); at += 16) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + at));
        zs.avail_in = 16;
        zs.next_out = area.data();
        zs.avail_out = static_cast<uInt>(area.size());
        const int ret = inflate(&zs, Z_NO_FLUSH);
        ASSERT_TRUE(ret == Z_OK || ret == Z_STREAM_END);
        const std::size_t produced = area.size() - zs.avail_out;
        expected.append(reinterpret_cast<char*>(area.data()), strnlen(reinterpret_cast<char*>(area.data()), produced));
        if (ret == Z_STREAM_END) break;
    }
    if (stream.size() % 16 != 0) {  // the last block with its fill
        std::string last = stream.substr(stream.size() / 16 * 16);
        zs.next_in = reinterpret_cast<Bytef*>(last.data());
        zs.avail_in = static_cast<uInt>(last.size());
        zs.next_out = area.data();
        zs.avail_out = static_cast<uInt>(area.size());
        ASSERT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
        const std::size_t produced = area.size() - zs.avail_out;
        expected.append(reinterpret_cast<char*>(area.data()), strnlen(reinterpret_cast<char*>(area.data()), produced));
    }
    inflateEnd(&zs);
    ASSERT_LT(expected.size(), text.size());

    auto gen = test::SeededGenerator(5);
    KalmoCipher cipher;
    cipher.SetGenerator(gen.get());
    cipher.SetKeychain(publicKeys.get());
    const std::string message = test::EncryptMessage(cipher, test::Recipients({"carol@example.net"}), text);
    cipher.SetKeychain(privateKeys.get());
    for (std::size_t run : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{3072}}) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = run; run != 0 && at < message.size(); at += run) cuts.push_back(at);
        const auto calls = test::DecryptInRuns(cipher, message, cuts);
        EXPECT_EQ(calls.back().status, CipherStatus::Ok) << run;
        EXPECT_EQ(test::JoinedText(calls), expected) << run;
    }
}

}  // namespace
}  // namespace kalmo
