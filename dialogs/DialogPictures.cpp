/*
 * Loads the key dialogs' artwork from the resources. For an image without an alpha channel, one
 * colour is made transparent so the picture blends with the dialog. A missing or unreadable image
 * gives a null pixmap or an empty icon.
 */
#include "dialogs/DialogPictures.h"

#include <QColor>
#include <QImage>
#include <QLabel>

namespace kalmo {

namespace {

QPixmap WithTransparentColour(QImage image, QRgb background) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only the RGB bytes are compared, with alpha masked off on both sides. Each matching
            // pixel becomes fully transparent black.
            if ((line[x] & 0x00FFFFFFu) == (background & 0x00FFFFFFu)) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap LoadDialogEmblem(const QString& path) {
    QImage image(path);
    if (image.isNull()) return {};
    if (image.hasAlphaChannel()) return QPixmap::fromImage(image);
    // The top-left pixel is taken as the background colour to clear.
    return WithTransparentColour(image, image.pixel(0, 0));
}

QLabel* AddDialogEmblem(QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(LoadDialogEmblem());
    return picture;
}

QIcon LoadFirstRowImage(const QString& path) {
    QImage strip(path);
    // A strip narrower or lower than 16 pixels gives an empty icon; otherwise only its top-left 16
    // by 16 square is used.
    if (strip.isNull() || strip.width() < kRowImageSize || strip.height() < kRowImageSize) return {};
    QImage first = strip.copy(0, 0, kRowImageSize, kRowImageSize);
    if (first.hasAlphaChannel()) return QIcon(QPixmap::fromImage(first));
    return QIcon(WithTransparentColour(first, qRgb(255, 255, 255)));
}

}  // namespace kalmo
