// The loader that makes a bitmap follow the palette's 3-D colours.
#pragma once

#include <QImage>
#include <QPalette>
#include <QString>

namespace kalmo {

// Reads a picture and maps the standard greys of old toolkit artwork to the
// palette: 128,128,128 to Dark, 192,192,192 to Button, 223,223,223 to
// Midlight. With `transparent`, pixels of the top-left pixel's colour become
// fully transparent. A null image when the picture cannot be read.
QImage LoadMappedBitmap(const QString& path, const QPalette& palette, bool transparent);

// Where a picture's double-size companion lies: "dir/name.png" ->
// "dir/name@2x.png".
QString DoubleSizePath(const QString& path);

}  // namespace kalmo
