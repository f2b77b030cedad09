// Messages whose later pieces are compressed on worker threads: they decrypt
// with the one reader there is, whatever the piece layout, and the bytes
// before the switch are those of the one-stream engine.
#include <gtest/gtest.h>

#include <numeric>

#include "CipherTestSupport.h"

namespace kalmo {
namespace {

using test::ParseMessage;
using test::Recipients;

// The keychains load once per suite: the public one encrypts to carol, the private one decrypts.
class ParallelCompression : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // release() hands the chains to raw static pointers, freed only in TearDownTestSuite;
        // tests borrow them.
        publicKeys = test::LoadFixtureKeys({"carol@example.net#.pubrsa"}).release();
        privateKeys = test::LoadFixtureKeys({"carol@example.net#.privrsa"}).release();
    }
    static void TearDownTestSuite() {
        delete publicKeys;
        delete privateKeys;
    }

    // What each Encrypt call gave, the preamble split off the first.
    struct Encrypted {
        std::string message;
        std::vector<std::string> outputs;
    };

    // Encrypts the pieces in order, the last flagged final, with an engine
    // whose shared generator is seeded with seedByte.
    static Encrypted EncryptPieces(const std::vector<std::string>& pieces, unsigned threads, std::size_t fromText,
                                   std::uint8_t seedByte = 7) {
        // The same seedByte gives the same generator, so two runs can be compared byte for byte
        // once the preamble is cut off. generator is declared before cipher, so it outlives the
        // engine that holds its pointer.
        auto generator = test::SeededGenerator(seedByte);
        KalmoCipher cipher;
        cipher.SetGenerator(generator.get());
        cipher.SetKeychain(publicKeys);
        // A thread count of 0 is what the tests use for the one-stream engine; fromText is the
        // text offset where pieces start going to threads.
        cipher.SetParallelCompression(threads, fromText);
        std::string info, out;
        Encrypted result;
        EXPECT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const bool final = i + 1 == pieces.size();
            const CipherStatus status = cipher.Encrypt(pieces[i], out, final);
            // Non-final pieces may yield nothing yet (ZeroYield); the final one must be Ok.
            EXPECT_TRUE(status == CipherStatus::Ok || (!final && status == CipherStatus::ZeroYield)) << "piece " << i;
            result.message += out;
            result.outputs.push_back(out);
        }
        // The first output starts with the preamble, which differs per run
        // (OAEP padding is random): keep only its body bytes.
        const std::size_t preamble = result.message.size() - ParseMessage(result.message).body.size();
        result.outputs[0].erase(0, preamble);
        return result;
    }

    // The run size goes through to DecryptedWith; the round-trip test reads each message with 0
    // and with 3072.
    static std::string Decrypted(const std::string& message, std::size_t run) {
        return test::DecryptedWith(privateKeys, message, run);
    }

    static Keychain* publicKeys;
    static Keychain* privateKeys;
};
Keychain* ParallelCompression::publicKeys = nullptr;
Keychain* ParallelCompression::privateKeys = nullptr;

// Gives the same text for the same size: a fixed seed of 99 picks words, and the last word may be
// cut by resize.
std::string Prose(std::size_t size) {
    static const char* const words[] = {"letter ",   "the ",       "harbour ", "of ", "a ",        "quietly ",
                                        "morning, ", "September ", "and ",     "we ", "account. ", "\r\n"};
    std::string text;
    std::uint32_t x = 99;
    while (text.size() < size) {
        // Multiply-add on a 32-bit unsigned value wraps modulo 2^32; bits from 16 up choose one of
        // the 12 words.
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % 12];
    }
    text.resize(size);
    return text;
}

// Consecutive slices; substr clamps, so sizes that add up to the text length cover it exactly, and
// an empty size gives an empty piece.
std::vector<std::string> Cut(const std::string& text, const std::vector<std::size_t>& sizes) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    for (const std::size_t n : sizes) {
        pieces.push_back(text.substr(at, n));
        at += n;
    }
    return pieces;
}

// Example: Repeat(4096, 5, {10}) gives five 4096 sizes and then 10, a total of 20490.
std::vector<std::size_t> Repeat(std::size_t size, std::size_t count, std::vector<std::size_t> then = {}) {
    std::vector<std::size_t> sizes(count, size);
    sizes.insert(sizes.end(), then.begin(), then.end());
    return sizes;
}

// ---- round trips over piece layouts ----

struct Layout {
    const char* name;
    std::vector<std::size_t> sizes;
    unsigned threads;
    // The SwitchAtTheLastPiece and NeverSwitches rows differ only here: 20480, the bytes before
    // the final 10-byte piece, against 20481.
    std::size_t fromText;  // where the message goes parallel
};

class ParallelLayout : public ParallelCompression, public testing::WithParamInterface<Layout> {};

TEST_P(ParallelLayout, DecryptsToTheText) {
    const Layout& layout = GetParam();
    const std::string text = Prose(std::accumulate(layout.sizes.begin(), layout.sizes.end(), std::size_t{0}));
    const std::string message = EncryptPieces(Cut(text, layout.sizes), layout.threads, layout.fromText).message;
    // Whatever the layout, the body comes out in whole 16-byte blocks.
    EXPECT_EQ(ParseMessage(message).body.size() % 16, 0u);
    EXPECT_TRUE(Decrypted(message, 0) == text);
    EXPECT_TRUE(Decrypted(message, 3072) == text);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ParallelLayout,
                         testing::Values(Layout{"OnePiece", {16384}, 2, 0}, Layout{"OneEmptyPiece", {0}, 2, 0},
                                         Layout{"OneBytePiece", {1}, 1, 0}, Layout{"Two", {16384, 100}, 2, 0},
                                         Layout{"Three", {4096, 4096, 17}, 1, 0},
                                         Layout{"ManyOnOneThread", Repeat(4096, 300), 1, 0},
                                         Layout{"ManyOnThree", Repeat(4096, 300), 3, 0},
                                         Layout{"EmptyPieces", {0, 5000, 0, 0, 5000, 0}, 2, 0},
                                         Layout{"EmptyPiecesAfterTheSwitch", Repeat(4096, 4, {0, 0, 4096, 0}), 2, 8192},
                                         Layout{"SwitchMidway", Repeat(16384, 40, {3}), 2, 100000},
                                         Layout{"SwitchAtTheLastPiece", Repeat(4096, 5, {10}), 2, 5 * 4096},
                                         Layout{"NeverSwitches", Repeat(4096, 5, {10}), 2, 5 * 4096 + 1}),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// ---- the bytes ----

// Everything before the last block, whose fill bytes are drawn at random.
std::string WithoutLastBlock(const std::string& message) {
    const std::string body = ParseMessage(message).body;
    // A body shorter than one block gives an empty string.
    return body.substr(0, body.size() < 16 ? 0 : body.size() - 16);
}

TEST_F(ParallelCompression, OutputBeforeTheSwitchIsTheOneStreamOutput) {
    const std::string text = Prose(64 * 4096 + 5);
    const std::vector<std::string> pieces = Cut(text, Repeat(4096, 64, {5}));
    // 81920 bytes is exactly twenty 4096-byte pieces.
    const std::size_t fromText = 20 * 4096;
    const Encrypted oneStream = EncryptPieces(pieces, 0, fromText);
    const Encrypted switched = EncryptPieces(pieces, 2, fromText);
    // Pieces 0..19 are compressed before the switch.
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(switched.outputs[i], oneStream.outputs[i]) << "piece " << i;
    // Guards the comparison above: if the engine had never switched, all bytes would match.
    EXPECT_NE(WithoutLastBlock(switched.message), WithoutLastBlock(oneStream.message)) << "never switched";
    EXPECT_EQ(Decrypted(switched.message, 0), text);

    // A text that never reaches the threshold is the one-stream message.
    const Encrypted belowThreshold = EncryptPieces(Cut(text, {4096, 4096, 1000}), 2, 4096 * 2 + 1000);
    const Encrypted unarmed = EncryptPieces(Cut(text, {4096, 4096, 1000}), 0, 0);
    EXPECT_EQ(WithoutLastBlock(belowThreshold.message), WithoutLastBlock(unarmed.message));
}

TEST_F(ParallelCompression, BytesDoNotDependOnTheThreadCount) {
    const std::string text = Prose(700000);
    // The last piece holds 700000 - 696320 = 3680 bytes.
    const std::vector<std::string> pieces = Cut(text, Repeat(4096, 170, {700000 - 170 * 4096}));
    const std::string one = WithoutLastBlock(EncryptPieces(pieces, 1, 30000).message);
    EXPECT_EQ(WithoutLastBlock(EncryptPieces(pieces, 2, 30000).message), one);
    EXPECT_EQ(WithoutLastBlock(EncryptPieces(pieces, 5, 30000).message), one);
}

TEST_F(ParallelCompression, OutputLagsByAFewTasksOnly) {
    // Memory stays flat: most of a long message is out before its last piece.
    const std::string text = Prose(4u << 20);
    // 4 MiB is exactly 1024 pieces of 4096 bytes.
    const Encrypted e = EncryptPieces(Cut(text, Repeat(4096, 1024)), 2, 0);
    // Everything emitted before the final call must already exceed three quarters of the message.
    const std::size_t beforeLast = e.message.size() - e.outputs.back().size();
    EXPECT_GT(beforeLast, e.message.size() * 3 / 4);
    EXPECT_EQ(Decrypted(e.message, 0), text);
}

TEST_F(ParallelCompression, MessageEndsWithTheFinalPiece) {
    auto generator = test::SeededGenerator();
    KalmoCipher cipher;
    cipher.SetGenerator(generator.get());
    cipher.SetKeychain(publicKeys);
    cipher.SetParallelCompression(2, 0);
    std::string error, info, out;
    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    // A single piece flagged final ends the message.
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt("one", out, true)));
    // Encrypting after the final piece fails with CompressionError.
    EXPECT_EQ(cipher.Encrypt("more", out, false), CipherStatus::CompressionError);

    // The next message on the same engine goes parallel again.
    const std::string text = Prose(40000);
    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    std::string message;
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt(std::string_view(text).substr(0, 16384), out, false)));
    message += out;
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt(std::string_view(text).substr(16384, 16384), out, false)));
    message += out;
    // The final piece is the last 40000 - 32768 = 7232 bytes.
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt(std::string_view(text).substr(32768), out, true)));
    message += out;
    EXPECT_EQ(Decrypted(message, 0), text);
}

}  // namespace
}  // namespace kalmo
