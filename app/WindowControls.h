// The main window's own controls beside its command strip: the art panel
// with the animation on it, the subject row, the signature's verdict and the
// text box; and the
// layout that places them: the art panel at the left, beside it the strip,
// the subject row and the text box, which takes what room is left. Sized by
// their fonts and the art, so the window grows with the font and the scale.
#pragma once

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace kalmo {

class AnimatedPicture;
class CommandStrip;
class PicturePanel;
class VerdictLine;

// The text box's wish for the window's first size, in characters and lines
// of its font.
inline constexpr int kTextColumns = 56;
inline constexpr int kTextLines = 22;
// However small the window, the text box shows this many lines.
inline constexpr int kLeastTextLines = 6;

struct WindowControls {
    PicturePanel* panel = nullptr;
    AnimatedPicture* animation = nullptr;  // on the panel
    QLabel* subjectLabel = nullptr;
    QLineEdit* subject = nullptr;
    // Under the subject, after a decrypt: whether the message's sender is
    // proven; hidden otherwise.
    VerdictLine* signature = nullptr;
    QPlainTextEdit* text = nullptr;
};

// Makes the controls on window, the boxes in the text font.
WindowControls MakeWindowControls(QWidget* window);

// Places the strip and the controls in window's layout.
void LayOutWindow(QWidget* window, CommandStrip* strip, const WindowControls& controls);

}  // namespace kalmo
