/*
 * Turns a client size and a scale unit into the rectangle of each main-window control. It starts
 * from the fixed layout of the default size and spreads the difference from that size over the
 * controls: extra height goes to the panel and the text box, and extra width goes to the column.
 * Lost width comes first out of the panel and then out of the column. Nothing is stored between
 * calls, so each result depends only on the arguments.
 */
#include "app/WindowLayout.h"

#include <algorithm>

namespace kalmo {

namespace {

// Lengths at a unit of 1, in pixels.
constexpr int kDefaultWidth = 545;
constexpr int kDefaultHeight = 470;
constexpr int kMinimumWidth = 364;
constexpr int kMinimumHeight = 314;

constexpr int kMargin = 11;
constexpr int kPanelWidth = 108;
constexpr int kPanelHeight = 421;
constexpr int kAnimationX = 20;
constexpr int kAnimationY = 34;
constexpr int kColumnX = 135;  // the frame, the subject row and the text box
constexpr int kColumnWidth = 390;
constexpr int kFrameY = 5;
constexpr int kFrameHeight = 54;
constexpr int kButtonX = 12;  // from the frame's left edge
constexpr int kButtonY = 18;
constexpr int kButtonPitch = 39;
constexpr int kButtonSize = 36;
constexpr int kStatusFromRight = 100;  // its left edge, from the column's right edge
constexpr int kStatusY = 23;
constexpr int kStatusWidth = 87;
constexpr int kStatusHeight = 26;
constexpr int kSubjectY = 80;
constexpr int kSubjectLabelWidth = 53;
constexpr int kSubjectLabelHeight = 23;
constexpr int kSubjectGap = 16;
constexpr int kSubjectHeight = 24;
constexpr int kRowGap = 6;
constexpr int kTextY = 117;
constexpr int kTextHeight = 315;

}  // namespace

QSize DefaultClientSize(qreal unit) { return QSize(qRound(kDefaultWidth * unit), qRound(kDefaultHeight * unit)); }

QSize MinimumClientSize(qreal unit) { return QSize(qRound(kMinimumWidth * unit), qRound(kMinimumHeight * unit)); }

WindowPlaces PlaceControls(QSize client, qreal unit, int subjectLabelWidth, QSize animation) {
    const auto u = [unit](int length) { return qRound(length * unit); };
    const QSize standard = DefaultClientSize(unit);
    // Negative below the default height. At the minimum height and unit 1, dh is 314 - 470 = -156,
    // so the text box is 315 - 156 = 159 high.
    const int dh = client.height() - standard.height();
    WindowPlaces at;

    // Narrower than the default: the panel and the gap beside it go first.
    const int narrower = std::max(0, standard.width() - client.width());
    // The panel gives up at most the room from the margin to the column, 124 at unit 1. Any
    // further narrowing comes out of the column's width instead.
    const int panelCut = std::min(narrower, u(kColumnX - kMargin));
    // At unit 1 and a width of 445, the cut is 100 and the panel is 8 wide. At 400 the cut reaches
    // 124, the width drops to 0, and the panel stays an empty rect.
    const int panelWidth = std::max(0, u(kPanelWidth) - panelCut);
    if (panelWidth > 0) at.panel = QRect(u(kMargin), u(kMargin), panelWidth, u(kPanelHeight) + dh);
    at.animation = QPoint(u(kAnimationX), u(kAnimationY));
    // The animation needs its own width plus the margin it has on its left, repeated on its right:
    // 2 × (20 - 11) = 18 at unit 1.
    at.animationShown = panelWidth >= animation.width() + 2 * (u(kAnimationX) - u(kMargin));

    const int columnX = u(kColumnX) - panelCut;
    const int columnWidth = u(kColumnWidth) + std::max(0, client.width() - standard.width()) - (narrower - panelCut);
    at.frame = QRect(columnX, u(kFrameY), columnWidth, u(kFrameHeight));
    for (int i = 0; i < kButtonSlots; ++i)
        at.buttons[i] = QRect(columnX + u(kButtonX) + i * u(kButtonPitch), u(kButtonY), u(kButtonSize), u(kButtonSize));

    const int labelWidth = std::max(u(kSubjectLabelWidth), subjectLabelWidth);
    at.subjectLabel = QRect(columnX, u(kSubjectY), labelWidth, u(kSubjectLabelHeight));
    const int subjectX = columnX + labelWidth + u(kSubjectGap);
    int subjectWidth = columnX + columnWidth - subjectX;

    const int statusX = columnX + columnWidth - u(kStatusFromRight);
    // At unit 1, the last button's right edge is columnX + 281, so the status moves once the
    // column is under 387 wide. At 390 (the default), 290 < 287 is false and the status keeps its
    // place.
    at.statusInSubjectRow = statusX < at.buttons.back().right() + u(kRowGap);
    if (at.statusInSubjectRow) {
        subjectWidth -= u(kStatusWidth) + u(kRowGap);
        at.status = QRect(columnX + columnWidth - u(kStatusWidth), u(kSubjectY), u(kStatusWidth), u(kSubjectHeight));
    } else {
        at.status = QRect(statusX, u(kStatusY), u(kStatusWidth), u(kStatusHeight));
    }
    at.subject = QRect(subjectX, u(kSubjectY), subjectWidth, u(kSubjectHeight));
    at.text = QRect(columnX, u(kTextY), columnWidth, u(kTextHeight) + dh);
    return at;
}

}  // namespace kalmo
