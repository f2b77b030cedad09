// QR codes of public key files: written and read back whole at the key
// sizes people make, and pictures from outside that hold anything at all.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "keys/KeyExchange.h"
#include "keys/PublicKey.h"
#include "qr/QrCode.h"
#include "support/TestPaths.h"

namespace kalmo {
namespace {

// Reads a fixture key file whole, with its bytes unchanged. A missing file gives an empty string,
// because the stream then yields nothing.
std::string Fixture(const std::string& name) {
    std::ifstream in(test::KeyDir() + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a new RSA key of the given size through OpenSSL and writes its public key file text. If
// key generation fails, the result is empty, and the callers assert against that.
std::string FreshPublicKeyFile(int bits) {
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    return key ? PublicKeyFileText(KeyIdFor(key.get()), "Round Trip", "trip@example.com", key.get()) : std::string();
}

// Through a code, a PNG picture and back.
QrRead RoundTrip(const std::string& text, QrLevel level = QrLevel::Medium) {
    return ReadQrPng(QrPng(EncodeQr(text, level)));
}

TEST(QrCodeTest, PublicKeyFilesOfEveryUsualSizeComeBackWhole) {
    for (const int bits : {2048, 3072, 4096}) {
        const std::string text = FreshPublicKeyFile(bits);
        ASSERT_FALSE(text.empty()) << bits;
        const QrMatrix code = EncodeQr(text);
        // Without a level argument, the encoder is expected to choose Medium for all three key
        // sizes.
        EXPECT_EQ(code.level, QrLevel::Medium) << bits;
        const QrRead read = ReadQrPng(QrPng(code));
        ASSERT_EQ(read.status, QrReadStatus::Read) << bits;
        EXPECT_EQ(read.bytes, text) << bits;
        EXPECT_EQ(CheckKeyText(read.bytes).status, KeyImportStatus::Imported) << bits;
    }
}

// The largest usual key fits one code at the strongest level too.
TEST(QrCodeTest, A4096BitKeyFitsOneCodeAtEveryLevel) {
    const std::string text = FreshPublicKeyFile(4096);
    for (const QrLevel level : {QrLevel::High, QrLevel::Quartile, QrLevel::Medium, QrLevel::Low}) {
        const QrMatrix code = EncodeQr(text, level);
        EXPECT_EQ(code.level, level);
        EXPECT_GT(code.side, 0);
        EXPECT_LE(code.side, 177) << "version 40 at most";
        EXPECT_EQ(ReadQrPng(QrPng(code)).bytes, text);
    }
    // 4000 bytes is more than a code holds at the default level. An encoder that cannot fit the
    // text reports this with a side of 0.
    EXPECT_EQ(EncodeQr(std::string(4000, 'x')).side, 0) << "too long for any code";
}

TEST(QrCodeTest, TheSvgPictureDrawsEveryDarkModuleOnce) {
    const QrMatrix code = EncodeQr("keyid: 1\n");
    const std::string svg = QrSvg(code);
    std::size_t drawn = 0;
    // Counts each occurrence of the one-module path fragment, stepping one past each match. The
    // count must equal the number of true entries in the dark matrix, so no module is drawn twice
    // or skipped.
    for (std::size_t at = 0; (at = svg.find("h1v1h-1z", at)) != std::string::npos; ++at) ++drawn;
    EXPECT_EQ(drawn, static_cast<std::size_t>(std::count(code.dark.begin(), code.dark.end(), true)));
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
}

// A minimal PNG: a grey image of width × height with the given rows.
std::string GreyPng(std::uint32_t width, std::uint32_t height, bool withData = true) {
    // A PNG chunk is a 4-byte big-endian data length, then the type and the data, then the CRC-32
    // of type and data, also big-endian.
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xFF);
        const std::string body = type + data;
        out += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
        return out;
    };
    std::string ihdr;
    // The header begins with the width and the height, each written as 4 big-endian bytes. The
    // five fixed bytes after them complete it.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
    // Leaving out IDAT gives a file that has a header and an end but no pixel data.
    if (withData) {
        std::string rows;
        // Each row is a filter byte of zero followed by width bytes of 0xFF. For 64×64 that is 65
        // × 64 = 4160 bytes before compression.
        for (std::uint32_t y = 0; y < height; ++y) rows += '\0' + std::string(width, '\xFF');  // no filter, white
        // compressBound gives a buffer large enough for any input of this size. compress then
        // shrinks size to the bytes it actually wrote, and the resize trims the rest.
        uLongf size = compressBound(rows.size());
        std::string packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                 rows.size());
        packed.resize(size);
        png += chunk("IDAT", packed);
    }
    return png + chunk("IEND", "");
}

struct PictureCase {
    const char* name;
    std::string bytes;
    QrReadStatus expected;
};

TEST(QrCodeTest, PicturesFromOutsideAreReadOrRefusedWithoutHarm) {
    const std::string good = QrPng(EncodeQr("hello"));
    // Each case pairs a picture with the status ReadQrPng must give. An empty string, plain text,
    // a PNG cut in half and one without IDAT all count as NotPng, and a valid blank image counts
    // as NoCode. Any image whose declared side or file length passes kMaxQrImageSide or
    // kMaxQrPngBytes counts as TooLarge.
    const PictureCase cases[] = {
        {"empty", "", QrReadStatus::NotPng},
        {"text", "keyid: 1\nowner: x\n", QrReadStatus::NotPng},
        {"cut short", good.substr(0, good.size() / 2), QrReadStatus::NotPng},
        {"no pixel data", GreyPng(64, 64, false), QrReadStatus::NotPng},
        {"blank picture", GreyPng(64, 64), QrReadStatus::NoCode},
        {"far over the side bound", GreyPng(100000, 2), QrReadStatus::TooLarge},
        {"over the side bound", GreyPng(kMaxQrImageSide + 1, 1), QrReadStatus::TooLarge},
        {"over the file bound", good + std::string(kMaxQrPngBytes, '\0'), QrReadStatus::TooLarge},
        {"a code", good, QrReadStatus::Read},
    };
    for (const PictureCase& c : cases) EXPECT_EQ(ReadQrPng(c.bytes).status, c.expected) << c.name;
}

// What a QR code carries meets the checks a pasted text meets, with the same outcome.
TEST(QrCodeTest, HostileKeyTextsInACodeAreRefusedAsPastedOnesAre) {
    std::string relabelled = Fixture("alice@example.com#.pubrsa");
    // Replaces the six characters "alice@" with a longer run that carries control bytes, so the
    // owner name differs from the fixture's.
    relabelled.replace(relabelled.find("alice@"), 6, "al\x1b]0;x\x07ice@");
    // Every text here is refused when pasted: a private key fixture, the tiny and empty-name
    // public key fixtures, the relabelled file, and a public key followed by a private one, with
    // prose before both.
    const std::string texts[] = {
        Fixture("bob@example.org#.privrsa"),
        Fixture("tiny@example.com#.pubrsa"),
        relabelled,
        Fixture("@example.com#.pubrsa"),
        "Here is my key:\n" + Fixture("alice@example.com#.pubrsa") + "\n" + Fixture("carol@example.net#.privrsa"),
    };
    for (const std::string& text : texts) {
        const QrRead read = RoundTrip(text);
        ASSERT_EQ(read.status, QrReadStatus::Read);
        EXPECT_EQ(read.bytes, text);
        const KeyImportStatus pasted = CheckKeyText(text).status;
        EXPECT_NE(pasted, KeyImportStatus::Imported);
        // The status read back from the code must equal the pasted one, whatever refusal that is.
        // This way, reading a QR code opens no path around the text checks.
        EXPECT_EQ(CheckKeyText(read.bytes).status, pasted);
    }
}

}  // namespace
}  // namespace kalmo
