// Session set-up and body encryption, checked through round trips with the
// decrypting side of the same engine.
#include <gtest/gtest.h>

#include "CipherTestSupport.h"

namespace kalmo {
namespace {

using test::DecryptInRuns;
using test::EncryptMessage;
using test::ParseMessage;
using test::Recipients;

// Shares the key chains across the whole suite, since loading them is done once, while each test
// gets a freshly seeded generator and a cipher pointed at the public chain. Tests encrypt with
// `cipher` and check the result through `Decrypted`, which reads with the private chain.
class CipherKeys : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The public chain holds one key more than the private chain, the short `tiny` key, so
        // messages to it can be built but never read back. `release()` hands each chain to a raw
        // static pointer, which `TearDownTestSuite` deletes.
        publicKeys = test::LoadFixtureKeys({"alice@example.com#.pubrsa", "carol@example.net#.pubrsa",
                                            "@example.com#.pubrsa", "tiny@example.com#.pubrsa"})
                         .release();
        privateKeys =
            test::LoadFixtureKeys({"alice@example.com#.privrsa", "carol@example.net#.privrsa", "@example.com#.privrsa"})
                .release();
    }
    static void TearDownTestSuite() {
        delete publicKeys;
        delete privateKeys;
    }

    void SetUp() override {
        // A new generator per test makes every test start from the same seeded state, whatever ran
        // before it.
        generator = test::SeededGenerator();
        cipher.SetGenerator(generator.get());
        cipher.SetKeychain(publicKeys);
    }

    // Decrypts with the private keys in runs of the given size.
    std::string Decrypted(const std::string& message, std::size_t run = 0) {
        return test::DecryptedWith(privateKeys, message, run);
    }

    static Keychain* publicKeys;
    static Keychain* privateKeys;
    // Members are destroyed in reverse order of declaration, so `cipher` goes before the generator
    // it holds a pointer to.
    std::unique_ptr<CIsaac> generator;
    KalmoCipher cipher;
};
Keychain* CipherKeys::publicKeys = nullptr;
Keychain* CipherKeys::privateKeys = nullptr;

// Text that compresses a little but not entirely, so that long texts give
// many blocks.
std::string SampleText(std::size_t size) {
    std::string text(size, '\0');
    // The state is unsigned 32-bit, so the multiply wraps by definition, and the fixed seed gives
    // the same text on every run.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Position 60 of every 61 is a newline, giving 60-character lines. The other bytes take
        // bits 16 and up of the state, reduced mod 95 and offset from space, so they cover the
        // printable range from ' ' to '~'.
        text[i] = (i % 61 == 60) ? '\n' : static_cast<char>(' ' + (x >> 16) % 95);
    }
    return text;
}

// ---- round trips over text sizes and piece sizes ----

struct SizeCase {
    // Length of the generated text.
    std::size_t size;
    // Size of the pieces the text is cut into when it is passed to the cipher.
    std::size_t piece;
};

class RoundTrip : public CipherKeys, public testing::WithParamInterface<SizeCase> {};

TEST_P(RoundTrip, TextComesBackWholeAndInRuns) {
    const std::string text = SampleText(GetParam().size);
    const std::string message = EncryptMessage(cipher, Recipients({"carol@example.net"}), text, GetParam().piece);
    const test::ParsedMessage parsed = ParseMessage(message);
    ASSERT_EQ(parsed.entries.size(), 1u);
    // The body is whole 16-byte blocks, and it holds at least one block even for empty text.
    EXPECT_EQ(parsed.body.size() % 16, 0u);
    EXPECT_FALSE(parsed.body.empty());
    EXPECT_EQ(Decrypted(message), text);
    // The second read feeds the message in runs of 3072 bytes.
    EXPECT_EQ(Decrypted(message, 3072), text);
}

// The sizes sit on and around the 16-byte block edge and the piece size, and piece 7 forces
// hundreds of tiny pieces. A case with size 40000 and piece 16384 is named "40000_in_16384".
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         testing::Values(SizeCase{0, 16384}, SizeCase{1, 16384}, SizeCase{15, 16384},
                                         SizeCase{16, 16384}, SizeCase{17, 16384}, SizeCase{16384, 16384},
                                         SizeCase{40000, 16384}, SizeCase{1 << 20, 16384}, SizeCase{5000, 7},
                                         SizeCase{100000, 4096}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::to_string(info.param.size) + "_in_" + std::to_string(info.param.piece);
                         });

// ---- recipients and the preamble ----

TEST_F(CipherKeys, OneEntryPerKeyInListOrder) {
    std::string info;
    const std::string message = EncryptMessage(
        cipher,
        Recipients({"Alice <alice@example.com>", "CAROL@example.net", "carol@example.net", "alice@example.com"}),
        "hello", 16384, &info);
    const test::ParsedMessage parsed = ParseMessage(message);
    // Four spellings collapse to two entries. The display form and the upper-case duplicate match
    // the same keys as the plain addresses.
    ASSERT_EQ(parsed.entries.size(), 2u);
    // An own key serves the address as the list first spells it, once.
    EXPECT_EQ(parsed.entries[0].name, "alice@example.com");
    EXPECT_EQ(parsed.entries[1].name, "CAROL@example.net");
    // Each payload is 256 bytes, one 2048-bit RSA block.
    for (const auto& e : parsed.entries) EXPECT_EQ(e.payload.size(), 256u);
    // Timing lines appear only for RSA steps that took a tick or more.
    EXPECT_EQ(test::WithoutTimings(info), "");
    EXPECT_EQ(Decrypted(message), "hello");
}

TEST_F(CipherKeys, PreambleLengthForOneRecipient) {
    const std::string message = EncryptMessage(cipher, Recipients({"carol@example.net"}), "x");
    // The preamble is '[' + "256" + ':' + the 17-character name + ']' + 256 payload bytes + '\n',
    // which is 279 bytes. The one-byte text then adds exactly one 16-byte block, for 295 in all.
    const std::size_t preamble = 1 + 3 + 1 + std::string("carol@example.net").size() + 1 + 256 + 1;
    EXPECT_EQ(message.substr(0, 5), "[256:");
    EXPECT_EQ(message[preamble - 1], '\n');
    EXPECT_EQ(message.size(), preamble + 16);
}

TEST_F(CipherKeys, DomainKeyServesItsDomainOnce) {
    const std::string message = EncryptMessage(
        cipher, Recipients({"x@example.com", "alice@example.com", "Y@EXAMPLE.COM", "z@example.com"}), "to the domain");
    const test::ParsedMessage parsed = ParseMessage(message);
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].name, "@example.com");
    EXPECT_EQ(parsed.entries[1].name, "alice@example.com");

    auto domainOnly = test::LoadFixtureKeys({"@example.com#.privrsa"});
    KalmoCipher reader;
    // The reader has no generator set, and it still decrypts.
    reader.SetKeychain(domainOnly.get());
    const auto calls = DecryptInRuns(reader, message, {});
    EXPECT_EQ(calls[0].text, "to the domain");
    // `rfind` from position 0 returning 0 is a starts-with test on the info text.
    EXPECT_EQ(calls[0].info.rfind("This message was encrypted to: \r\n@example.com ...session key ok", 0), 0u)
        << calls[0].info;
}

struct NoEntryCase {
    const char* name;
    std::vector<std::string> recipients;
};

class NoUsableKey : public CipherKeys, public testing::WithParamInterface<NoEntryCase> {};

TEST_P(NoUsableKey, StartFindsNoRecipientKey) {
    // The non-empty start value shows that a failed start clears the info string.
    std::string info = "stale";
    EXPECT_EQ(cipher.StartEncrypt(Recipients(GetParam().recipients), info), CipherStatus::NoRecipientKey);
    EXPECT_EQ(info, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoUsableKey,
                         testing::Values(NoEntryCase{"EmptyList", {}},
                                         NoEntryCase{"UnknownAddresses", {"nobody@nowhere.org", "x@example.org"}},
                                         NoEntryCase{"NoAtSign", {"example.com"}},
                                         // 512 bits cannot carry the OAEP encoding of 48 bytes.
                                         NoEntryCase{"KeyTooShort", {"tiny@example.com"}}),
                         [](const testing::TestParamInfo<NoEntryCase>& info) { return std::string(info.param.name); });

TEST_F(CipherKeys, ShortKeyIsSkippedBesideUsableOnes) {
    // The short key is dropped, and the usable one still gets its entry.
    const test::ParsedMessage parsed =
        ParseMessage(EncryptMessage(cipher, Recipients({"tiny@example.com", "carol@example.net"}), "t"));
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].name, "carol@example.net");
}

TEST_F(CipherKeys, SessionValuesAreFreshPerMessage) {
    const std::string a = EncryptMessage(cipher, Recipients({"carol@example.net"}), "same text");
    const std::string b = EncryptMessage(cipher, Recipients({"carol@example.net"}), "same text");
    // The shared generator advances between the two starts, so the same text and recipient give
    // different bodies.
    EXPECT_NE(ParseMessage(a).body, ParseMessage(b).body);
    EXPECT_EQ(Decrypted(a), "same text");
    EXPECT_EQ(Decrypted(b), "same text");
}

// ---- Encrypt call by call ----

TEST_F(CipherKeys, SmallFirstPieceWaitsAsZeroYield) {
    std::string info, out;
    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    // A first piece this small yields no body yet, only the preamble. The compressed bytes are
    // held until a later piece.
    ASSERT_EQ(cipher.Encrypt("hi", out, false), CipherStatus::ZeroYield);
    const std::size_t preamble = 1 + 3 + 1 + 17 + 1 + 256 + 1;
    EXPECT_EQ(out.size(), preamble);
    std::string message = out;

    ASSERT_EQ(cipher.Encrypt(" there", out, true), CipherStatus::Ok);
    EXPECT_NE(out[0], '[');  // the preamble went out once only
    EXPECT_EQ(out.size() % 16, 0u);
    message += out;
    EXPECT_EQ(Decrypted(message), "hi there");

    // The compressor is gone after the final piece.
    EXPECT_EQ(cipher.Encrypt("more", out, false), CipherStatus::CompressionError);
    EXPECT_TRUE(out.empty());
}

TEST_F(CipherKeys, PieceSizeLimit) {
    std::string info, out;
    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    // A piece one byte over the limit is refused with NoData.
    EXPECT_EQ(cipher.Encrypt(std::string(KalmoCipher::kMaxPiece + 1, 'a'), out, false), CipherStatus::NoData);
    EXPECT_EQ(out[0], '[');  // the first call hands out the preamble even so
    std::string message = out;
    // The refused piece left the stream as it was.
    EXPECT_TRUE(IsEncrypted(cipher.Encrypt(std::string(KalmoCipher::kMaxPiece, 'a'), out, true)));
    message += out;
    EXPECT_EQ(Decrypted(message), std::string(KalmoCipher::kMaxPiece, 'a'));
}

TEST_F(CipherKeys, EmptyPieceAfterSyncFlushIsACompressionError) {
    std::string info, out;
    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt("abc", out, false)));
    // After a sync-flushed piece, an empty non-final piece fails instead of yielding nothing.
    EXPECT_EQ(cipher.Encrypt("", out, false), CipherStatus::CompressionError);
}

TEST_F(CipherKeys, EncryptNeedsAStartedMessage) {
    std::string info, out;
    // Without StartEncrypt there is no compressor, so Encrypt fails the same way as it does after
    // the final piece.
    EXPECT_EQ(cipher.Encrypt("text", out, true), CipherStatus::CompressionError);

    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    cipher.ResetState();
    EXPECT_EQ(cipher.Encrypt("text", out, true), CipherStatus::CompressionError);
    EXPECT_TRUE(out.empty());  // the reset dropped the preamble too
}

TEST(KalmoCipherSetUp, StartEncryptNeedsKeychainAndGenerator) {
    KalmoCipher cipher;
    std::string info;
    EXPECT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::KeychainNotLoaded);

    Keychain empty;
    cipher.SetKeychain(&empty);
    // With a keychain set but no generator, the start reports an exception. An unmatched address
    // with a generator set gets NoRecipientKey instead.
    EXPECT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::ExceptionInStartEncrypt);
}

TEST_F(CipherKeys, AbandonedMessagesLeaveNothingBehind) {
    // Run under the leak checker: every open stream must be released by the
    // next start, a reset or destruction.
    std::string info, out;
    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt(SampleText(3000), out, false)));
    // Switching to decryption, and later starting again, drops the stream from the start before
    // it.
    ASSERT_EQ(cipher.StartDecrypt(), CipherStatus::Ok);
    ASSERT_EQ(cipher.StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    ASSERT_TRUE(IsEncrypted(cipher.Encrypt("x", out, false)));
    // The keychain is set again while a message is still open. A whole message afterwards must
    // still round-trip.
    cipher.SetKeychain(publicKeys);

    const std::string message = EncryptMessage(cipher, Recipients({"carol@example.net"}), "after");
    EXPECT_EQ(Decrypted(message), "after");

    auto other = std::make_unique<KalmoCipher>();
    other->SetGenerator(generator.get());
    other->SetKeychain(publicKeys);
    ASSERT_EQ(other->StartEncrypt(Recipients({"carol@example.net"}), info), CipherStatus::Started);
    // This destroys a cipher whose message was started and never finished.
    other.reset();
}

}  // namespace
}  // namespace kalmo
