/*
 * Shows a status line made of a style icon and a plain-text label on a tinted frame background,
 * hidden until it is given text. Show stores the tone, sets the text and tooltip, and calls
 * Repaint. Repaint picks the icon for the tone at the text's line height and sets the frame's
 * window colour to Tint of the parent's window colour. A style change runs Repaint again, so the
 * icon follows the new style. Two helpers map each tone to a standard icon and to a base colour.
 */
#include "widgets/VerdictLine.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace kalmo {

namespace {

QStyle::StandardPixmap IconFor(VerdictLine::Tone tone) {
    switch (tone) {
        case VerdictLine::Tone::Good: return QStyle::SP_DialogApplyButton;
        case VerdictLine::Tone::Caution: return QStyle::SP_MessageBoxWarning;
        case VerdictLine::Tone::Bad: return QStyle::SP_MessageBoxCritical;
        case VerdictLine::Tone::Neutral: return QStyle::SP_MessageBoxInformation;
    }
    // Reached only for a value outside the four enumerators.
    return QStyle::SP_MessageBoxInformation;
}

QColor ToneColour(VerdictLine::Tone tone) {
    switch (tone) {
        case VerdictLine::Tone::Good: return QColor(0x2e, 0x9e, 0x44);
        case VerdictLine::Tone::Caution: return QColor(0xd9, 0x9a, 0x06);
        case VerdictLine::Tone::Bad: return QColor(0xd0, 0x2a, 0x2a);
        case VerdictLine::Tone::Neutral: return QColor(0x80, 0x80, 0x80);
    }
    // An invalid colour for a value outside the enumerators.
    return {};
}

}  // namespace

VerdictLine::VerdictLine(QWidget* parent) : QFrame(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)) {
    setFrameShape(QFrame::StyledPanel);
    // Without this the frame would not paint the tinted Window colour that Repaint sets.
    setAutoFillBackground(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // The line starts hidden; it first appears when Show is given non-empty text.
    hide();
}

void VerdictLine::Show(Tone tone, const QString& text, const QString& more) {
    m_tone = tone;
    m_text->setText(text);
    setToolTip(more);
    m_text->setToolTip(more);
    QFont font = m_text->font();
    // Only Bad makes the text bold; each call resets the weight.
    font.setBold(tone == Tone::Bad);
    m_text->setFont(font);
    Repaint();
    // Repaint runs first, so the line never shows with the previous tone's icon or tint.
    setVisible(!text.isEmpty());
}

QString VerdictLine::Text() const { return m_text->text(); }

QColor VerdictLine::Tint(Tone tone, const QColor& window) {
    // A fifth of the tone over the window colour: the text colour of either
    // theme keeps its contrast.
    const QColor t = ToneColour(tone);
    // Integer weighted mean, four parts window to one part tone. With a white window and Bad red
    // (0xd0,0x2a,0x2a) this gives 245, 212, 212.
    const auto mix = [](int a, int b) { return (4 * a + b) / 5; };
    return QColor(mix(window.red(), t.red()), mix(window.green(), t.green()), mix(window.blue(), t.blue()));
}

void VerdictLine::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) Repaint();
}

void VerdictLine::Repaint() {
    const int size = m_text->fontMetrics().height();
    m_icon->setPixmap(style()->standardIcon(IconFor(m_tone), nullptr, this).pixmap(size, size));
    QPalette pal = palette();
    // The tint starts from the parent's window colour, not this frame's, because this frame's own
    // Window colour is already the previous tint. Mixing from it would darken the line on every
    // call. Without a parent, the default palette is used.
    pal.setColor(QPalette::Window, Tint(m_tone, parentWidget() != nullptr ? parentWidget()->palette().color(QPalette::Window)
                                                                         : QPalette().color(QPalette::Window)));
    setPalette(pal);
}

}  // namespace kalmo
