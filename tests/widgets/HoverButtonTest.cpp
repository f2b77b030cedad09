/*
 * Tests CHoverButton, which shows one quarter of a horizontal four-frame strip chosen from its
 * disabled, pressed and hover state, together with the LoadMappedBitmap and DoubleSizePath helpers
 * behind the strips. Synthetic strips fill each frame with one flat colour, so a test can read the
 * painted frame back from a single pixel of a grab. The shipped resource strips are checked for
 * size, distinct frames, a transparent corner, a double-size companion and palette-dependent
 * disabled art. The tooltip cases show that SetTooltipText keeps its text apart from whether Qt's
 * toolTip displays it.
 */
#include "widgets/CHoverButton.h"

#include "widgets/BitmapResources.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QTemporaryDir>

namespace kalmo {
namespace {

// Index equals frame number: 0 idle, 1 pressed, 2 hover, 3 disabled, as the case table below
// expects.
const QRgb kFrameColours[4] = {qRgb(10, 20, 30), qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};

// Frame i occupies columns i*frameWidth up to (i+1)*frameWidth - 1; with frameWidth 8 the strip is
// 32 wide and frame 2 spans x 16 to 23.
QImage ColourStrip(int frameWidth, int height) {
    QImage strip(frameWidth * 4, height, QImage::Format_ARGB32);
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < frameWidth; ++x) strip.setPixel(i * frameWidth + x, y, kFrameColours[i]);
        }
    }
    return strip;
}

// Samples the centre of the rendered button; since every synthetic frame is one flat colour, this
// single pixel identifies the frame drawn.
QRgb Shown(CHoverButton& b) { return b.grab().toImage().pixel(b.width() / 2, b.height() / 2); }

void Enter(CHoverButton& b) {
    // Sent synchronously with the same point for all three coordinates, so the hover state changes
    // before the call returns.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&b, &enter);
}

void Leave(CHoverButton& b) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
}

struct FrameCase {
    bool disabled, pressed, hover;
    int frame;
};

class HoverButtonFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(HoverButtonFrame, DisabledBeatsPressedBeatsHover) {
    const FrameCase c = GetParam();
    // Priority runs disabled, then pressed, then hover: pressed with hover gives 1, and any
    // disabled case gives 3.
    EXPECT_EQ(CHoverButton::FrameFor(c.disabled, c.pressed, c.hover), c.frame);

    // The painted pixels follow the same choice.
    CHoverButton b;
    ASSERT_TRUE(b.SetStrip(ColourStrip(8, 6)));
    // The enter event reaches the button while it is still enabled; down and enabled state are
    // applied afterwards.
    if (c.hover) Enter(b);
    b.setDown(c.pressed);
    b.setEnabled(!c.disabled);
    EXPECT_EQ(b.CurrentFrame(), c.frame);
    EXPECT_EQ(Shown(b), kFrameColours[c.frame]);
}

// All eight combinations of the three flags.
INSTANTIATE_TEST_SUITE_P(AllStates, HoverButtonFrame,
                         ::testing::Values(FrameCase{false, false, false, 0}, FrameCase{false, false, true, 2},
                                           FrameCase{false, true, false, 1}, FrameCase{false, true, true, 1},
                                           FrameCase{true, false, false, 3}, FrameCase{true, false, true, 3},
                                           FrameCase{true, true, false, 3}, FrameCase{true, true, true, 3}));

TEST(HoverButton, HoverFollowsTheMouseInAndOutAgain) {
    CHoverButton b;
    ASSERT_TRUE(b.SetStrip(ColourStrip(8, 6)));
    EXPECT_EQ(Shown(b), kFrameColours[0]);
    Enter(b);
    EXPECT_TRUE(b.IsHover());
    EXPECT_EQ(Shown(b), kFrameColours[2]);
    Leave(b);
    EXPECT_FALSE(b.IsHover());
    // Leaving brings back the idle frame, and entering again shows hover once more.
    EXPECT_EQ(Shown(b), kFrameColours[0]);
    Enter(b);
    EXPECT_EQ(Shown(b), kFrameColours[2]);
}

struct StripSize {
    int width, height, frameWidth;
};

class HoverButtonStrip : public ::testing::TestWithParam<StripSize> {};

TEST_P(HoverButtonStrip, FrameIsAQuarterOfTheStripTruncated) {
    const StripSize s = GetParam();
    CHoverButton b;
    ASSERT_TRUE(b.SetStrip(QImage(s.width, s.height, QImage::Format_ARGB32)));
    // Frame width is the strip width divided by four with truncation: 147 / 4 and 145 / 4 both
    // give 36, and 4 / 4 gives 1; height is kept as it is.
    EXPECT_EQ(b.FrameWidth(), s.frameWidth);
    EXPECT_EQ(b.FrameHeight(), s.height);
    EXPECT_EQ(b.size(), QSize(s.frameWidth, s.height)) << "the button takes the size of one frame";
}

INSTANTIATE_TEST_SUITE_P(Sizes, HoverButtonStrip,
                         ::testing::Values(StripSize{144, 36, 36}, StripSize{147, 36, 36}, StripSize{145, 20, 36},
                                           StripSize{4, 1, 1}));

TEST(HoverButton, RefusesWhatCannotBeAStrip) {
    CHoverButton b;
    ASSERT_TRUE(b.SetStrip(ColourStrip(8, 6)));
    // A strip 3 wide would give frames 0 wide and is refused, as are a null image and a missing
    // resource.
    EXPECT_FALSE(b.SetStrip(QImage(3, 36, QImage::Format_ARGB32)));
    EXPECT_FALSE(b.SetStrip(QImage()));
    EXPECT_FALSE(b.LoadBitmap(QStringLiteral(":/kalmo/no_such_strip.png")));
    EXPECT_EQ(b.FrameWidth(), 8) << "a failed load keeps the strip it had";
}

TEST(HoverButton, OneToolWhoseTextIsReplaced) {
    CHoverButton b;
    EXPECT_FALSE(b.HasTool());
    // Empty text creates no tool, even with the active flag set.
    b.SetTooltipText(QString(), true);
    EXPECT_FALSE(b.HasTool()) << "no text, no tool";

    b.SetTooltipText("Help me", true);
    EXPECT_TRUE(b.HasTool());
    EXPECT_EQ(b.toolTip(), "Help me");
    b.SetTooltipText("Encrypt text", true);
    EXPECT_EQ(b.TooltipText(), "Encrypt text");
    EXPECT_EQ(b.toolTip(), "Encrypt text");

    // Inactive keeps the text but clears Qt's toolTip.
    b.SetTooltipText("Quiet", false);
    EXPECT_FALSE(b.TooltipActive());
    EXPECT_TRUE(b.toolTip().isEmpty()) << "an inactive tooltip shows nothing";
    EXPECT_EQ(b.TooltipText(), "Quiet");

    // Empty text is ignored as a whole: neither the stored text nor the inactive state changes.
    b.SetTooltipText(QString(), true);
    EXPECT_EQ(b.TooltipText(), "Quiet") << "empty text changes nothing";
    EXPECT_FALSE(b.TooltipActive());
}

// The shipped strips: the right size, and four frames a user can tell apart.
class ShippedStrip : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedStrip, HasFourDistinctFrames) {
    CHoverButton b;
    ASSERT_TRUE(b.LoadBitmap(QString::fromLatin1(GetParam()), true));
    EXPECT_EQ(b.size(), QSize(36, 36));
    // Reloads the raw file to compare frames without going through the button's painting.
    const QImage strip = QImage(QString::fromLatin1(GetParam())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(strip.size(), QSize(144, 36));
    for (int a = 0; a < 4; ++a) {
        for (int c = a + 1; c < 4; ++c) {
            // Compares each of the six pairs once, since c always starts above a.
            EXPECT_NE(strip.copy(a * 36, 0, 36, 36), strip.copy(c * 36, 0, 36, 36)) << a << " vs " << c;
        }
    }
    EXPECT_EQ(qAlpha(strip.pixel(0, 0)), 0) << "the corner is see-through";
}

INSTANTIATE_TEST_SUITE_P(Resources, ShippedStrip,
                         ::testing::Values(":/kalmo/strip_help.png", ":/kalmo/strip_wipe.png",
                                           ":/kalmo/strip_decrypt.png", ":/kalmo/strip_encrypt.png",
                                           ":/kalmo/strip_paste.png", ":/kalmo/strip_copy.png",
                                           ":/kalmo/strip_keys.png"));

TEST(BitmapResources, MapsGreysToPaletteAndKeyColourToTransparent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage src(4, 1, QImage::Format_RGB32);
    // Pixels 0 and 3 use the key colour; 192 grey should become the palette's Button colour and
    // 128 grey its Dark colour.
    src.setPixel(0, 0, qRgb(1, 2, 3));  // key colour
    src.setPixel(1, 0, qRgb(192, 192, 192));
    src.setPixel(2, 0, qRgb(128, 128, 128));
    src.setPixel(3, 0, qRgb(1, 2, 3));
    const QString path = dir.filePath("strip.png");
    ASSERT_TRUE(src.save(path));

    QPalette pal;
    pal.setColor(QPalette::Button, QColor(9, 99, 199));
    pal.setColor(QPalette::Dark, QColor(50, 60, 70));

    // With the last argument false the key colour stays opaque; with true both key pixels get
    // alpha 0 while the greys are still mapped.
    const QImage opaque = LoadMappedBitmap(path, pal, false);
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(opaque.pixel(1, 0), qRgb(9, 99, 199));
    EXPECT_EQ(opaque.pixel(2, 0), qRgb(50, 60, 70));

    const QImage clear = LoadMappedBitmap(path, pal, true);
    EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(clear.pixel(3, 0)), 0);
    EXPECT_EQ(clear.pixel(1, 0), qRgb(9, 99, 199));

    // A missing file and an empty path both give a null image.
    EXPECT_TRUE(LoadMappedBitmap(dir.filePath("missing.png"), pal, false).isNull());
    EXPECT_TRUE(LoadMappedBitmap(QString(), pal, false).isNull());
}

// Each shipped strip has a companion at twice the size; a button drawn
// larger than its frame paints from it.
TEST_P(ShippedStrip, HasADoubleSizeCompanionForLargeButtons) {
    const QString path = QString::fromLatin1(GetParam());
    const QImage large(DoubleSizePath(path));
    // The companion is exactly twice 144 by 36.
    ASSERT_EQ(large.size(), QSize(288, 72)) << path.toStdString();
    CHoverButton b;
    ASSERT_TRUE(b.LoadBitmap(path, true));
    EXPECT_FALSE(b.PaintsFromDoubleSize());
    // 54 exceeds the 36-pixel frame, so painting switches to the double-size strip; at its own
    // size it does not.
    b.resize(54, 54);
    EXPECT_TRUE(b.PaintsFromDoubleSize());
    // grab returns device pixels, so the expected size is scaled by the ratio.
    EXPECT_EQ(b.grab().size(), QSize(54, 54) * b.devicePixelRatioF());
}

// The disabled frame is drawn in the palette's button colours: dark on a
// dark palette, light on a light one, with the picture still visible.
TEST(HoverButton, DisabledArtFollowsThePalette) {
    struct Setting {
        QColor face, text;
        bool dark;
    };
    for (const Setting& setting : {Setting{QColor(239, 239, 239), QColor(0, 0, 0), false},
                                   Setting{QColor(53, 53, 53), QColor(255, 255, 255), true}}) {
        QPalette palette;
        palette.setColor(QPalette::Button, setting.face);
        palette.setColor(QPalette::ButtonText, setting.text);
        CHoverButton b;
        b.setPalette(palette);
        ASSERT_TRUE(b.LoadBitmap(QStringLiteral(":/kalmo/strip_encrypt.png"), true));
        b.setEnabled(false);
        const QImage shown = b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int lightest = 0, darkest = 255, sum = 0, count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb px = shown.pixel(x, y);
                // Only fully opaque pixels count, so transparent areas do not pull the mean either
                // way.
                if (qAlpha(px) < 255) continue;
                const int grey = qGray(px);
                lightest = std::max(lightest, grey);
                darkest = std::min(darkest, grey);
                sum += grey;
                ++count;
            }
        ASSERT_GT(count, 0);
        const int mean = sum / count;
        // On a dark palette the mean grey of the disabled art stays below 128; on a light one it
        // stays above.
        if (setting.dark)
            EXPECT_LT(mean, 128) << "no bright patch on a dark palette";
        else
            EXPECT_GT(mean, 128);
        // A spread above 50 between the lightest and darkest grey keeps the picture visible.
        EXPECT_GT(lightest - darkest, 50) << "the picture stays readable";

        // A palette change draws it again.
        palette.setColor(QPalette::Button, setting.dark ? QColor(239, 239, 239) : QColor(53, 53, 53));
        palette.setColor(QPalette::ButtonText, setting.dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
        b.setPalette(palette);
        EXPECT_NE(b.grab().toImage().convertToFormat(QImage::Format_ARGB32), shown);
    }
}

}  // namespace
}  // namespace kalmo
