/*
 * Checks PicturePanel by grabbing it into an image and comparing pixels, so each test sizes the
 * panel with resize before the grab. The panel tests cover the button face shown with no bitmap,
 * how a bitmap is stretched, loading by name, and reloading after a palette change. The last suite
 * compares DluRect and DluSize with pixel rectangles worked out by hand.
 */
#include "widgets/PicturePanel.h"

#include "widgets/DialogUnits.h"

#include <gtest/gtest.h>

namespace kalmo {
namespace {

// Builds an opaque test picture of one colour, so any pixel sampled from it is predictable.
QImage Solid(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

TEST(PicturePanel, WithoutBitmapShowsButtonFace) {
    PicturePanel panel;
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Button, QColor(12, 34, 56));
    panel.setPalette(pal);
    panel.resize(30, 50);
    const QImage shown = panel.grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(12, 34, 56));
    EXPECT_EQ(shown.pixel(29, 49), qRgb(12, 34, 56));
}

TEST(PicturePanel, StretchLeavesOutLastRowAndColumn) {
    // Only the top-left pixel lies inside the stretched source of a 2 x 2
    // bitmap, so it fills the whole panel.
    QImage bitmap = Solid(2, 2, qRgb(0, 0, 255));
    bitmap.setPixel(0, 0, qRgb(255, 0, 0));
    PicturePanel panel;
    panel.SetBitmap(bitmap);
    // The source rectangle drops the last row and column: a 2 x 2 bitmap gives 1 x 1, and the 120
    // x 31 one below gives 119 x 30.
    EXPECT_EQ(panel.SourceRect(), QRect(0, 0, 1, 1));
    panel.resize(40, 90);
    const QImage shown = panel.grab().toImage();
    // The corners and centre of a 40 x 90 panel, far larger than the bitmap, all show the one
    // source pixel.
    for (QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 89), QPoint(39, 89), QPoint(20, 45)}) {
        EXPECT_EQ(shown.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    }

    panel.SetBitmap(QImage(120, 31, QImage::Format_RGB32));
    EXPECT_EQ(panel.SourceRect(), QRect(0, 0, 119, 30));
}

TEST(PicturePanel, LoadsByName) {
    PicturePanel panel;
    ASSERT_TRUE(panel.LoadBitmap(QStringLiteral(":/kalmo/panel.png")));
    EXPECT_EQ(panel.Bitmap().size(), QSize(120, 31));
    EXPECT_EQ(panel.ResourceName(), ":/kalmo/panel.png");

    // The 3 x 3 size tells the directly set bitmap apart from the 120 x 31 resource, so the next
    // check shows whether the failed load replaced it.
    panel.SetBitmap(Solid(3, 3, qRgb(1, 1, 1)));
    EXPECT_FALSE(panel.LoadBitmap(QStringLiteral(":/kalmo/no_such_panel.png")));
    EXPECT_EQ(panel.Bitmap().size(), QSize(3, 3)) << "a failed load keeps the old bitmap";
}

// reloaded is both the expected result of the named load and whether the palette change should
// bring back the 120 x 31 resource picture.
struct ReloadCase {
    const char* name;
    const char* byName;  // loaded by this name first, when set
    bool reloaded;
};

class PicturePanelPalette : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(PicturePanelPalette, ReloadsOnlyWhatCameFromAResource) {
    const ReloadCase c = GetParam();
    PicturePanel panel;
    if (c.byName != nullptr) {
        EXPECT_EQ(panel.LoadBitmap(QString::fromLatin1(c.byName)), c.reloaded);
    }
    // Set after any load, so a 5 x 5 size after the palette change means no reload happened.
    panel.SetBitmap(Solid(5, 5, qRgb(7, 7, 7)));

    QPalette pal = panel.palette();
    pal.setColor(QPalette::Button, QColor(200, 10, 10));
    panel.setPalette(pal);

    EXPECT_EQ(panel.Bitmap().size(), c.reloaded ? QSize(120, 31) : QSize(5, 5));
}

INSTANTIATE_TEST_SUITE_P(Cases, PicturePanelPalette,
                         ::testing::Values(ReloadCase{"ByName", ":/kalmo/panel.png", true},
                                           ReloadCase{"MissingName", ":/kalmo/no_such_panel.png", false},
                                           ReloadCase{"NeverLoaded", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PicturePanel, TextIsDrawnOverThePicture) {
    PicturePanel panel;
    panel.SetBitmap(Solid(8, 8, qRgb(255, 255, 255)));
    QPalette pal = panel.palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    panel.setPalette(pal);
    panel.resize(120, 40);
    // Grabbed before any text is set, so the comparison below isolates what the text adds.
    const QImage blank = panel.grab().toImage();
    panel.SetText("WWWW");
    panel.SetTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    const QImage withText = panel.grab().toImage();
    EXPECT_NE(blank, withText);
    // Centred: the left edge stays clear.
    for (int y = 0; y < 40; ++y) EXPECT_EQ(withText.pixel(1, y), qRgb(255, 255, 255));
}

struct DluCase {
    int x, y, w, h;
    QRect pixels;
};

class DialogUnits : public ::testing::TestWithParam<DluCase> {};

TEST_P(DialogUnits, ConvertAtTheEightPointCell) {
    const DluCase c = GetParam();
    EXPECT_EQ(DluRect(c.x, c.y, c.w, c.h), c.pixels);
    EXPECT_EQ(DluSize(c.w, c.h), c.pixels.size());
}

// Each value is scaled and rounded on its own: 260 units wide give (1560 + 2) / 4 = 390 px, 194
// high give (2522 + 4) / 8 = 315 px, and a single unit gives 2 px both ways.
INSTANTIATE_TEST_SUITE_P(PlannedSizes, DialogUnits,
                         ::testing::Values(DluCase{0, 0, 260, 194, QRect(0, 0, 390, 315)},   // main window
                                           DluCase{7, 7, 72, 259, QRect(11, 11, 108, 421)},  // picture panel
                                           DluCase{98, 11, 20, 20, QRect(147, 18, 30, 33)},
                                           DluCase{1, 1, 1, 1, QRect(2, 2, 2, 2)},
                                           DluCase{0, 0, 0, 0, QRect(0, 0, 0, 0)}));

}  // namespace
}  // namespace kalmo
