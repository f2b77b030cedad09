// Dialog units to pixels: the dialogs are planned in units of an 8-point UI
// font at 96 dpi, whose average character cell is 6 x 13 pixels; one
// horizontal unit is a quarter of the cell width (1.5 px) and one vertical
// unit an eighth of its height (1.625 px). Each value is converted on its own
// and rounded half away from zero, so 260 x 194 units come out as 390 x 315
// pixels.
#pragma once

#include <QRect>
#include <QSize>

namespace kalmo {

constexpr int DluToPixelsX(int units) noexcept {
    const int scaled = units * 6;
    return scaled >= 0 ? (scaled + 2) / 4 : -((-scaled + 2) / 4);
}

constexpr int DluToPixelsY(int units) noexcept {
    const int scaled = units * 13;
    return scaled >= 0 ? (scaled + 4) / 8 : -((-scaled + 4) / 8);
}

inline QSize DluSize(int w, int h) { return QSize(DluToPixelsX(w), DluToPixelsY(h)); }

inline QRect DluRect(int x, int y, int w, int h) {
    return QRect(QPoint(DluToPixelsX(x), DluToPixelsY(y)), DluSize(w, h));
}

}  // namespace kalmo
