#include "armour/Base64Cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "road/RoadFixture.h"
#include "support/Base64Text.h"

namespace kalmo {
namespace {

std::string Text(std::size_t n) {
    std::mt19937 rng(11);
    std::string s;
    while (s.size() < n) s += "word" + std::to_string(rng() % 97) + (rng() % 9 == 0 ? "\r\n" : " ");
    s.resize(n);
    return s;
}

class Stage : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadKeys(chain, {"carol@example.net#.privrsa", "carol@example.net#.pubrsa"});
        test::SeedForTest(global);
    }

    // The Base64 body of text, handed to EncryptToBase64 in pieces of
    // `piece` bytes.
    std::string Encrypted(const std::string& text, std::size_t piece) {
        Base64Cipher stage(chain, global);
        std::string info;
        RecipientList to;
        to.Add("carol@example.net");
        EXPECT_EQ(stage.StartEncrypt(to, info), CipherStatus::Started);
        std::string body, base64;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t n = std::min(piece, text.size() - at);
            const CipherStatus status =
                stage.EncryptToBase64(std::string_view(text).substr(at, n), at + n == text.size(), base64);
            EXPECT_TRUE(IsEncrypted(status)) << static_cast<int>(status);
            body += base64;
            at += n;
        }
        return body;
    }

    // The cleartext of body, handed to DecryptBase64Into cut at the given
    // borders; the last call's status in lastStatus.
    std::string Decrypted(const std::string& body, const std::vector<std::size_t>& borders,
                          CipherStatus* lastStatus = nullptr) {
        Base64Cipher stage(chain, global);
        EXPECT_EQ(stage.StartDecrypt(), CipherStatus::Ok);
        std::string clear;
        const TextSink gather = [&clear](std::string_view text) {
            clear.append(text);
            return true;
        };
        CipherStatus status = CipherStatus::Ok;
        std::size_t at = 0;
        for (std::size_t i = 0; i <= borders.size(); ++i) {
            const std::size_t end = i < borders.size() ? borders[i] : body.size();
            status = stage.DecryptBase64Into(std::string_view(body).substr(at, end - at), i == borders.size(), gather);
            at = end;
        }
        if (lastStatus) *lastStatus = status;
        return clear;
    }

    Keychain chain;
    CIsaac global;
};

// Whatever the pieces handed to EncryptToBase64, the joined texts have the
// body layout (no "=" before the end, full lines of 76) and read back the
// same.
TEST_F(Stage, EncryptedPiecesJoinIntoOneBody) {
    const std::string text = Text(3000);
    for (std::size_t piece : {1u, 2u, 3u, 5u, 16u, 57u, 100u, 4096u}) {
        const std::string body = Encrypted(text, piece);
        const std::size_t eq = body.find('=');
        if (eq != std::string::npos) {
            EXPECT_GE(eq + 4, body.size()) << "piece " << piece;
        }
        for (std::size_t at = 0; body.find("\r\n", at) != std::string::npos; at = body.find("\r\n", at) + 2) {
            EXPECT_EQ(body.find("\r\n", at) - at, 76u) << "piece " << piece;
        }
        EXPECT_EQ(Decrypted(body, {}), text) << "piece " << piece;
    }
}

// Chunk borders anywhere in the Base64 text (between CR and LF, inside a
// group, several in a row) give the same cleartext as a single chunk.
TEST_F(Stage, DecryptBordersAnywhere) {
    const std::string text = Text(300);
    const std::string body = Encrypted(text, 4096);
    ASSERT_EQ(Decrypted(body, {}), text);

    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        CipherStatus status = CipherStatus::DecompressionError;
        EXPECT_EQ(Decrypted(body, {cut}, &status), text) << "cut at " << cut;
        EXPECT_TRUE(IsOk(status)) << static_cast<int>(status);
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::size_t> borders;
        for (std::size_t at = 0; at < body.size(); at += 1 + rng() % 9) borders.push_back(at);
        EXPECT_EQ(Decrypted(body, borders), text) << "round " << round;
    }
}

TEST_F(Stage, DecryptCarriesAtMostThreeCharacters) {
    const std::string body = Encrypted(Text(100), 4096);
    // Every character alone: 4-character groups are only decoded when whole.
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < body.size(); ++i) every.push_back(i);
    EXPECT_EQ(Decrypted(body, every), Text(100));
}

// Each call gives the engine's status: a refused piece gives no text, a piece
// kept back for now is not a failure, and the facts of a message read tell
// its recipients.
TEST_F(Stage, CallsGiveTheEnginesStatusAndFacts) {
    Base64Cipher stage(chain, global);
    std::string base64 = "stale", info;
    EXPECT_EQ(stage.EncryptToBase64("text", false, base64), CipherStatus::CompressionError);
    EXPECT_EQ(base64, "");

    RecipientList to;
    to.Add("carol@example.net");
    ASSERT_EQ(stage.StartEncrypt(to, info), CipherStatus::Started);
    EXPECT_EQ(stage.EncryptToBase64("hi", false, base64), CipherStatus::ZeroYield);

    const std::string body = Encrypted("to carol", 4096);
    Base64Cipher reader(chain, global);
    ASSERT_EQ(reader.StartDecrypt(), CipherStatus::Ok);
    const TextSink none = [](std::string_view) { return true; };
    EXPECT_EQ(reader.DecryptBase64Into("", false, none), CipherStatus::OkNoData);
    EXPECT_TRUE(IsOk(reader.DecryptBase64Into(body, true, none)));
    const MessageFacts facts = reader.Facts();
    ASSERT_EQ(facts.recipients.size(), 1u);
    EXPECT_EQ(facts.recipients[0].address, "carol@example.net");
    EXPECT_EQ(facts.recipients[0].found, RecipientFound::KeyHere);
    EXPECT_EQ(facts.preambleEntries, 1u);
    EXPECT_EQ(facts.bytesReceived, BytesOf(body).size());
    EXPECT_FALSE(facts.textAfterEnd);
    EXPECT_FALSE(facts.cutAtNul);
}

}  // namespace
}  // namespace kalmo
