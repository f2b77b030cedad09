/*
 * Reads a picture, converts it to 32-bit ARGB and rewrites it pixel by pixel: pixels of the key
 * colour become fully transparent, and the three fixed greys take the palette's Dark, Button and
 * Midlight colours. DoubleSizePath only edits the path string.
 */
#include "widgets/BitmapResources.h"

#include <QColor>
#include <QImageReader>

namespace kalmo {

namespace {

// The three greys old artwork uses for 3-D edges and faces.
constexpr QRgb kShadowGrey = qRgb(128, 128, 128);
constexpr QRgb kFaceGrey = qRgb(192, 192, 192);
constexpr QRgb kLightGrey = qRgb(223, 223, 223);

}  // namespace

QImage LoadMappedBitmap(const QString& path, const QPalette& palette, bool transparent) {
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_ARGB32);

    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb face = palette.color(QPalette::Button).rgb();
    const QRgb light = palette.color(QPalette::Midlight).rgb();
    // The key is sampled after conversion and compared with its alpha included. It is tested
    // before the grey mapping, so a grey key becomes transparent rather than recoloured.
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            if (transparent && px == key) {
                line[x] = qRgba(0, 0, 0, 0);
            } else if (qAlpha(px) == 255) {
                const QRgb rgb = px | 0xFF000000u;
                if (rgb == kShadowGrey)
                    line[x] = shadow;
                else if (rgb == kFaceGrey)
                    line[x] = face;
                else if (rgb == kLightGrey)
                    line[x] = light;
            }
        }
    }
    return image;
}

QString DoubleSizePath(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no dot, or with the last dot inside a directory name, the suffix is appended:
    // "dir.v/name" becomes "dir.v/name@2x".
    if (dot <= slash) return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace kalmo
