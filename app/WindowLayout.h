// Where the main window's controls go for a given client size. At the
// default size and a unit of 1 every control has its long-standing place; a
// larger window gives the extra room to the text box, the frame, the subject
// box and the panel. A smaller one, down to the minimum (about two thirds of
// the default each way), first narrows and then hides the decorative panel
// with its animation, then narrows the text column; when the button row no
// longer leaves room for the status box, the status moves to the end of the
// subject row. Pure arithmetic: no widget is touched here.
//
// `unit` scales every length: 1 at a 96-dpi font, more where the fonts are
// set larger (a 144-dpi font gives 1.5), so that the labels fit.
#pragma once

#include <QRect>
#include <QSize>

#include <array>

namespace kalmo {

// The command buttons from left to right.
enum class ButtonSlot { Copy, Paste, Encrypt, Decrypt, QuickWipe, ShowKeys, Help };
inline constexpr int kButtonSlots = 7;

struct WindowPlaces {
    QRect panel;  // empty when hidden
    QPoint animation;
    bool animationShown = true;
    QRect frame;
    std::array<QRect, kButtonSlots> buttons;
    QRect status;
    bool statusInSubjectRow = false;
    QRect subjectLabel;
    QRect subject;
    QRect text;
};

QSize DefaultClientSize(qreal unit);
QSize MinimumClientSize(qreal unit);

// subjectLabelWidth: the width the subject label's text needs (it gets at
// least its usual width); animation: the animation's size.
WindowPlaces PlaceControls(QSize client, qreal unit, int subjectLabelWidth, QSize animation);

}  // namespace kalmo
