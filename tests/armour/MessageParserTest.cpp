#include "armour/MessageParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cipher/CipherTexts.h"
#include "road/RoadFixture.h"

namespace kalmo {
namespace {

std::string Text(std::size_t n) {
    std::mt19937 rng(11);
    std::string s;
    while (s.size() < n) s += "word" + std::to_string(rng() % 97) + (rng() % 9 == 0 ? "\r\n" : " ");
    s.resize(n);
    return s;
}

class Parser : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadKeys(chain, {"carol@example.net#.privrsa", "carol@example.net#.pubrsa"});
        test::SeedForTest(global);
    }

    // The armour body of text, handed to Scramble in pieces of `piece` bytes.
    std::string Scrambled(const std::string& text, std::size_t piece) {
        MessageParser parser;
        parser.Cipher().SetGenerator(&global);
        std::string status, info;
        EXPECT_TRUE(parser.Init(&chain, status));
        RecipientList to;
        to.Add("carol@example.net");
        EXPECT_TRUE(parser.StartEncrypt(to, status, info));
        std::string body;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t n = std::min(piece, text.size() - at);
            body += parser.Scramble(std::string_view(text).substr(at, n), at + n == text.size(), status);
            EXPECT_EQ(status, "Ok");
            at += n;
        }
        return body;
    }

    // The cleartext of body, handed to Descramble cut at the given borders.
    std::string Descrambled(const std::string& body, const std::vector<std::size_t>& borders,
                            std::string* lastStatus = nullptr) {
        MessageParser parser;
        parser.Cipher().SetGenerator(&global);
        std::string status, info;
        EXPECT_TRUE(parser.Init(&chain, status));
        EXPECT_TRUE(parser.StartDecrypt(status));
        std::string clear;
        std::size_t at = 0;
        for (std::size_t i = 0; i <= borders.size(); ++i) {
            const std::size_t end = i < borders.size() ? borders[i] : body.size();
            clear += parser.Descramble(std::string_view(body).substr(at, end - at), i == borders.size(), status, info);
            at = end;
        }
        if (lastStatus) *lastStatus = status;
        return clear;
    }

    Keychain chain;
    CIsaac global;
};

TEST_F(Parser, InitNeedsAKeychain) {
    MessageParser parser;
    std::string status = "stale";
    EXPECT_FALSE(parser.Init(nullptr, status));
    EXPECT_EQ(status, "Message Parser: Keychain not loaded");
    EXPECT_TRUE(parser.Init(&chain, status));
    EXPECT_EQ(status, "Ok");
}

// Whatever the pieces handed to Scramble, the joined texts have the body
// layout (no "=" before the end, full lines of 76) and read back the same.
TEST_F(Parser, ScramblePiecesJoinIntoOneBody) {
    const std::string text = Text(3000);
    for (std::size_t piece : {1u, 2u, 3u, 5u, 16u, 57u, 100u, 4096u}) {
        const std::string body = Scrambled(text, piece);
        const std::size_t eq = body.find('=');
        if (eq != std::string::npos) {
            EXPECT_GE(eq + 4, body.size()) << "piece " << piece;
        }
        for (std::size_t at = 0; body.find("\r\n", at) != std::string::npos; at = body.find("\r\n", at) + 2) {
            EXPECT_EQ(body.find("\r\n", at) - at, 76u) << "piece " << piece;
        }
        EXPECT_EQ(Descrambled(body, {}), text) << "piece " << piece;
    }
}

// Chunk borders anywhere in the armour (between CR and LF, inside a group,
// several in a row) give the same cleartext as a single chunk.
TEST_F(Parser, DescrambleBordersAnywhere) {
    const std::string text = Text(300);
    const std::string body = Scrambled(text, 4096);
    ASSERT_EQ(Descrambled(body, {}), text);

    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        std::string status;
        EXPECT_EQ(Descrambled(body, {cut}, &status), text) << "cut at " << cut;
        EXPECT_EQ(status.rfind("Ok", 0), 0u) << status;
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::size_t> borders;
        for (std::size_t at = 0; at < body.size(); at += 1 + rng() % 9) borders.push_back(at);
        EXPECT_EQ(Descrambled(body, borders), text) << "round " << round;
    }
}

TEST_F(Parser, DescrambleCarriesAtMostThreeCharacters) {
    const std::string body = Scrambled(Text(100), 4096);
    // Every character alone: 4-character groups are only decoded when whole.
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < body.size(); ++i) every.push_back(i);
    EXPECT_EQ(Descrambled(body, every), Text(100));
}

// The typed status tells the parser's own outcomes from the engine's passed
// through, and its text is the status text the call gave.
TEST_F(Parser, LastStatusIsTheTextsTypedForm) {
    MessageParser parser;
    parser.Cipher().SetGenerator(&global);
    std::string status, info;
    EXPECT_FALSE(parser.Init(nullptr, status));
    EXPECT_EQ(parser.LastStatus(), ParserStatus::KeychainNotLoaded);
    ASSERT_TRUE(parser.Init(&chain, status));
    EXPECT_EQ(parser.LastStatus(), ParserStatus::Ok);

    // Before StartEncrypt the engine refuses the piece; its text passes through.
    EXPECT_EQ(parser.Scramble("text", false, status), "");
    EXPECT_EQ(parser.LastStatus(), ParserStatus::Engine);
    EXPECT_EQ(parser.Cipher().LastStatus(), CipherStatus::CompressionError);
    EXPECT_EQ(status, kCipherCompressionError);

    // A piece the engine keeps back for now is the parser's "Ok".
    RecipientList to;
    to.Add("carol@example.net");
    ASSERT_TRUE(parser.StartEncrypt(to, status, info));
    EXPECT_EQ(parser.LastStatus(), ParserStatus::Engine);
    (void)parser.Scramble("hi", false, status);
    EXPECT_EQ(status, "Ok");
    EXPECT_EQ(parser.LastStatus(), ParserStatus::Ok);
    EXPECT_EQ(parser.Cipher().LastStatus(), CipherStatus::ZeroYield);

    ASSERT_TRUE(parser.StartDecrypt(status));
    (void)parser.Descramble("", false, status, info);
    EXPECT_EQ(parser.LastStatus(), ParserStatus::Engine);
    EXPECT_EQ(parser.Cipher().LastStatus(), CipherStatus::OkNoData);
    EXPECT_EQ(status, CipherStatusText(CipherStatus::OkNoData));
}

}  // namespace
}  // namespace kalmo
