#include "dialogs/DialogPictures.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTemporaryDir>

namespace kalmo {
namespace {

// An opaque picture whose border has the background colour and whose centre
// pixel does not.
QString SavePicture(const QTemporaryDir& dir, const char* name, QSize size, QRgb background, QRgb centre) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    image.setPixel(size.width() / 2, size.height() / 2, centre);
    image.setPixel(size.width() - 1, size.height() - 1, centre);
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

TEST(DialogPictures, EmblemBackgroundTakenFromTheTopLeftPixelBecomesTransparent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QRgb background = qRgb(0, 128, 128);
    const QImage emblem =
        LoadDialogEmblem(SavePicture(dir, "e.png", QSize(70, 89), background, qRgb(200, 10, 10))).toImage();
    ASSERT_EQ(emblem.size(), QSize(70, 89));
    EXPECT_EQ(qAlpha(emblem.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(emblem.pixel(10, 70)), 0);
    EXPECT_EQ(emblem.pixel(35, 44), qRgb(200, 10, 10));
    EXPECT_EQ(emblem.pixel(69, 88), qRgb(200, 10, 10));
}

TEST(DialogPictures, RowImageIsTheFirstOfTheStripWithWhiteTransparent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Second image black all over: none of it may leak into the first.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) strip.setPixel(x, y, (x == 8 && y == 8) ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
    const QString path = dir.filePath("strip.png");
    ASSERT_TRUE(strip.save(path, "PNG"));

    const QImage first = LoadFirstRowImage(path).pixmap(16, 16).toImage();
    ASSERT_EQ(first.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(first.pixel(15, 15)), 0);
    EXPECT_EQ(first.pixel(8, 8), qRgb(0, 0, 255));
}

// A dialog without its artwork still opens: missing or unusable pictures
// come back empty instead of failing.
TEST(DialogPictures, MissingOrUnusablePicturesComeBackEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(LoadDialogEmblem(dir.filePath("none.png")).isNull());
    EXPECT_TRUE(LoadFirstRowImage(dir.filePath("none.png")).isNull());
    const QString tooSmall = SavePicture(dir, "small.png", QSize(12, 12), qRgb(255, 255, 255), qRgb(0, 0, 0));
    EXPECT_TRUE(LoadFirstRowImage(tooSmall).isNull());
}

// The pictures the program ships with load from its resources.
TEST(DialogPictures, ShippedPicturesLoad) {
    EXPECT_EQ(LoadDialogEmblem().size(), QSize(70, 89));
    EXPECT_FALSE(LoadFirstRowImage(QString::fromLatin1(kPrivateKeyRowImagesPath)).isNull());
    EXPECT_FALSE(LoadFirstRowImage(QString::fromLatin1(kPublicKeyRowImagesPath)).isNull());
}

}  // namespace
}  // namespace kalmo
