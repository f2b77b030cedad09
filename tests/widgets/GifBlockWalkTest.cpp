/*
 * Checks the GIF block walker against files built byte by byte with GifBytes and against a shipped
 * animation. WalkGif takes a pointer and a length, optionally fills a GifHeader, and returns one
 * GifFrameInfo per image or plain-text block, with begin and end as byte offsets into the input.
 * BuildSingleFrameGif joins the header prefix, one frame's bytes and a trailer into a standalone
 * file, which Qt's GIF reader must then decode. The cases cover header fields, frame boundaries,
 * truncated and unknown data, and inputs that are not GIF at all.
 */
#include "widgets/GifBlockWalk.h"

#include "GifBytes.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <string>

namespace kalmo {
namespace {

using test::GifBytes;

// Passing no header pointer is allowed, and the walk still returns its frames.
std::vector<GifFrameInfo> Walk(const std::vector<std::uint8_t>& b, GifHeader* h = nullptr) {
    return WalkGif(b.data(), b.size(), h);
}

// Forces the gif format on Qt's reader, so a null image means Qt rejected the bytes rather than
// guessed another format.
QImage DecodeGif(const std::vector<std::uint8_t>& b) {
    QByteArray bytes(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return reader.read();
}

// Three frames with the blocks a real animation carries between them:
// looping and comment extensions, a frame without control extension and one
// with a local colour table.
GifBytes ThreeFrames() {
    GifBytes g;
    // Layout: a 25-byte prefix (13 bytes of signature and screen plus a four-entry table), then
    // the 19-byte looping extension, so the first control extension starts at byte 44. Frame 0
    // uses global index 0 (red), frame 1 index 1 of its own eight-entry table (green), and frame 2
    // global index 2 (blue).
    g.Header(10, 8, 1, 3)
        .Looping()
        .Control(0, 1)
        .Image(0, 0, 10, 8, 0)
        .Comment("between frames")
        .Control(12, 2)
        .Image(2, 3, 4, 2, 1, 2)
        .Image(5, 1, 3, 3, 2)
        .Trailer();
    return g;
}

TEST(GifBlockWalk, ReadsHeaderAndGlobalTable) {
    GifHeader h;
    const auto frames = Walk(ThreeFrames().bytes, &h);
    EXPECT_TRUE(h.isGif);
    EXPECT_EQ(h.screenWidth, 10);
    EXPECT_EQ(h.screenHeight, 8);
    EXPECT_TRUE(h.hasGlobalTable);
    EXPECT_EQ(h.globalTableSize, 12u);  // 3 * 2^(1+1)
    // 13 signature and screen bytes plus 12 table bytes give 25.
    EXPECT_EQ(h.prefixSize, 25u);
    EXPECT_EQ(h.backgroundIndex, 3);
    EXPECT_EQ(h.backgroundRgb, 0xFFFFFFu);  // entry 3 is white
    EXPECT_EQ(frames.size(), 3u);
}

TEST(GifBlockWalk, FramesCarryControlExtensionAndRectangle) {
    const GifBytes g = ThreeFrames();
    const auto frames = Walk(g.bytes);
    ASSERT_EQ(frames.size(), 3u);

    // The first frame starts at its control extension, after the screen and
    // the looping extension (25 + 19 bytes).
    EXPECT_EQ(frames[0].begin, 44u);
    // begin points at the 0x21 0xF9 introducer of the control extension, not at the image
    // descriptor behind it.
    EXPECT_EQ(g.bytes[frames[0].begin], 0x21);
    EXPECT_EQ(g.bytes[frames[0].begin + 1], 0xF9);
    EXPECT_EQ(frames[0].delay, 0);
    EXPECT_EQ(frames[0].disposal, 1);
    EXPECT_EQ(frames[0].width, 10);
    EXPECT_EQ(frames[0].height, 8);

    EXPECT_EQ(frames[1].delay, 12);
    EXPECT_EQ(frames[1].disposal, 2);
    EXPECT_EQ(frames[1].left, 2);
    EXPECT_EQ(frames[1].top, 3);
    EXPECT_EQ(frames[1].width, 4);
    EXPECT_EQ(frames[1].height, 2);
    EXPECT_EQ(g.bytes[frames[1].begin + 1], 0xF9) << "the comment before it is not part of the frame";

    // No control extension: the frame starts at its descriptor.
    EXPECT_EQ(frames[2].delay, -1);
    EXPECT_EQ(frames[2].disposal, 0);
    EXPECT_EQ(g.bytes[frames[2].begin], 0x2C);
    // end is exclusive: the third frame starts exactly at the second one's end, and the trailer
    // byte sits at the third one's end.
    EXPECT_EQ(frames[2].begin, frames[1].end);
    EXPECT_EQ(frames[2].end + 1, g.bytes.size()) << "only the trailer follows";
}

TEST(GifBlockWalk, PlainTextExtensionIsAFrame) {
    GifBytes g;
    g.Header(16, 16).Control(7, 0).PlainText(1, 2, 8, 9).Image(0, 0, 16, 16, 1).Trailer();
    const auto frames = Walk(g.bytes);
    ASSERT_EQ(frames.size(), 2u);
    // The control extension before the plain-text block lends it its delay of 7, and the block's
    // own rectangle fills left, top, width and height.
    EXPECT_TRUE(frames[0].plainText);
    EXPECT_EQ(frames[0].delay, 7);
    EXPECT_EQ(frames[0].left, 1);
    EXPECT_EQ(frames[0].top, 2);
    EXPECT_EQ(frames[0].width, 8);
    EXPECT_EQ(frames[0].height, 9);
    EXPECT_FALSE(frames[1].plainText);
    EXPECT_EQ(frames[1].delay, -1) << "a control extension serves one frame only";
}

TEST(GifBlockWalk, WithoutGlobalTableBlocksStartAtThirteen) {
    GifBytes g;
    // tableBits -1 leaves out the global table; the image carries a four-entry local table
    // instead.
    g.Header(4, 4, -1).Image(0, 0, 4, 4, 0, 1).Trailer();
    GifHeader h;
    const auto frames = Walk(g.bytes, &h);
    EXPECT_FALSE(h.hasGlobalTable);
    EXPECT_EQ(h.prefixSize, 13u);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].begin, 13u);
}

// Cutting the data anywhere leaves exactly the frames that end before the
// cut; nothing is read past the end (run under the sanitizers).
TEST(GifBlockWalk, TruncatedDataYieldsTheFramesBeforeTheDamage) {
    const GifBytes g = ThreeFrames();
    const auto whole = Walk(g.bytes);
    ASSERT_EQ(whole.size(), 3u);
    // Tries every cut from zero bytes to the whole file; a frame survives only if its end lies
    // within the cut, e.g. a cut at exactly frames[0].end keeps one frame.
    for (std::size_t cut = 0; cut <= g.bytes.size(); ++cut) {
        const std::vector<std::uint8_t> part(g.bytes.begin(), g.bytes.begin() + static_cast<long>(cut));
        std::size_t expected = 0;
        for (const auto& f : whole) expected += f.end <= cut ? 1 : 0;
        const auto frames = Walk(part);
        ASSERT_EQ(frames.size(), expected) << "cut at " << cut;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Surviving frames keep the same offsets as in the whole file, so damage later on
            // never shifts earlier results.
            EXPECT_EQ(frames[i].begin, whole[i].begin);
            EXPECT_EQ(frames[i].end, whole[i].end);
        }
    }
}

TEST(GifBlockWalk, UnknownBlockEndsTheWalk) {
    GifBytes g;
    g.Header(4, 4).Image(0, 0, 4, 4, 0);
    // A zero byte where a block introducer belongs stops the walk; the image after it is never
    // reported.
    g.bytes.push_back(0x00);  // neither extension, image nor trailer
    g.Image(0, 0, 4, 4, 1).Trailer();
    EXPECT_EQ(Walk(g.bytes).size(), 1u);

    GifBytes unknownLabel;
    unknownLabel.Header(4, 4).Image(0, 0, 4, 4, 0);
    // An extension with an unrecognised label, even one with a well-formed empty sub-block chain,
    // also stops the walk instead of being skipped.
    unknownLabel.bytes.insert(unknownLabel.bytes.end(), {0x21, 0x99, 0x00});
    unknownLabel.Image(0, 0, 4, 4, 1).Trailer();
    EXPECT_EQ(Walk(unknownLabel.bytes).size(), 1u);
}

struct NotAGifCase {
    const char* name;
    std::string bytes;
    // Whether the header is still expected to count as a GIF even though no frame is found.
    bool isGif;
};

class GifBlockWalkRejects : public ::testing::TestWithParam<NotAGifCase> {};

TEST_P(GifBlockWalkRejects, FindsNoFrame) {
    const std::string& s = GetParam().bytes;
    GifHeader h;
    const auto frames = WalkGif(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), &h);
    // isGif can be true with no frames: a bare signature, a packed byte that announces a table the
    // data lacks, or a screen followed straight by the trailer.
    EXPECT_EQ(h.isGif, GetParam().isGif);
    EXPECT_TRUE(frames.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifBlockWalkRejects,
    ::testing::Values(NotAGifCase{"Empty", "", false}, NotAGifCase{"TwoLetters", "GI", false},
                      NotAGifCase{"Png", std::string("\x89PNG\r\n\x1a\n", 8), false},
                      NotAGifCase{"LowerCase", "gif89a", false}, NotAGifCase{"HeaderOnly", "GIF89a", true},
                      NotAGifCase{"ScreenWithoutTable", std::string("GIF89a\x04\x00\x04\x00\x80\x00\x00", 13), true},
                      NotAGifCase{"TrailerOnly", std::string("GIF89a\x04\x00\x04\x00\x00\x00\x00\x3B", 14), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifBlockWalk, NullDataIsNoGif) {
    GifHeader h;
    // A null pointer with zero length yields no frames and reports no GIF.
    EXPECT_TRUE(WalkGif(nullptr, 0, &h).empty());
    EXPECT_FALSE(h.isGif);
}

TEST(GifBlockWalk, SingleFrameGifsDecodeToTheirFrame) {
    const GifBytes g = ThreeFrames();
    GifHeader h;
    const auto frames = Walk(g.bytes, &h);
    ASSERT_EQ(frames.size(), 3u);
    // Index i holds frame i's colour, as laid out in ThreeFrames.
    const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto one = BuildSingleFrameGif(g.bytes.data(), g.bytes.size(), h, frames[i]);
        // One single-frame file is the prefix, the frame's bytes [begin, end) and one trailer
        // byte.
        ASSERT_EQ(one.size(), h.prefixSize + (frames[i].end - frames[i].begin) + 1);
        EXPECT_EQ(one.back(), 0x3B);
        // Walking the rebuilt file finds exactly one frame, so it stays readable by WalkGif
        // itself.
        EXPECT_EQ(Walk(one).size(), 1u);
        const QImage image = DecodeGif(one);
        ASSERT_FALSE(image.isNull()) << "frame " << i;
        // The pixel at the frame's own top-left corner must carry that frame's colour once Qt
        // decodes it.
        EXPECT_EQ(image.pixel(frames[i].left, frames[i].top), expected[i]) << "frame " << i;
    }
    GifFrameInfo outside = frames[2];
    // A frame reaching one byte past the data makes BuildSingleFrameGif return an empty result.
    outside.end = g.bytes.size() + 1;
    EXPECT_TRUE(BuildSingleFrameGif(g.bytes.data(), g.bytes.size(), h, outside).empty());
}

TEST(GifBlockWalk, ShippedEmblemHasItsFrames) {
    // Reads the emblem from the Qt resource system, so the resource must be compiled into the test
    // binary.
    QFile file(":/kalmo/emblem.gif");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    GifHeader h;
    const auto frames = WalkGif(bytes, static_cast<std::size_t>(data.size()), &h);
    EXPECT_EQ(h.screenWidth, 90);
    EXPECT_EQ(h.screenHeight, 110);
    ASSERT_GE(frames.size(), 4u);
    // The first frame covers the whole 90 by 110 screen.
    EXPECT_EQ(QRect(frames[0].left, frames[0].top, frames[0].width, frames[0].height), QRect(0, 0, 90, 110));
    bool restoresPrevious = false, restoresBackground = false;
    for (const auto& f : frames) {
        EXPECT_GE(f.delay, 5) << "every frame carries a visible delay";
        EXPECT_TRUE(QRect(0, 0, 90, 110).contains(QRect(f.left, f.top, f.width, f.height)));
        // Across all frames, at least one must use disposal 3 and at least one disposal 2.
        restoresPrevious |= f.disposal == 3;
        restoresBackground |= f.disposal == 2;
        EXPECT_FALSE(DecodeGif(BuildSingleFrameGif(bytes, static_cast<std::size_t>(data.size()), h, f)).isNull());
    }
    EXPECT_TRUE(restoresPrevious);
    EXPECT_TRUE(restoresBackground);
}

}  // namespace
}  // namespace kalmo
