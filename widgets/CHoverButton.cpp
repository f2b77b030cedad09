#include "widgets/CHoverButton.h"

#include "widgets/BitmapResources.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

namespace kalmo {

namespace {
constexpr int kFramesPerStrip = 4;

// The disabled frame from the idle one: each pixel's brightness placed
// between the palette's button face and button text, nearer the face, so the
// picture stays recognisable but clearly out of use on any palette.
void DrawDisabledFrame(QImage& strip, const QPalette& palette) {
    const int width = strip.width() / kFramesPerStrip;
    const QColor face = palette.color(QPalette::Active, QPalette::Button);
    const QColor ink = palette.color(QPalette::Active, QPalette::ButtonText);
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb idle = line[x];
            const qreal t = 0.05 + 0.45 * qGray(idle) / 255.0;
            const auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
            line[(kFramesPerStrip - 1) * width + x] = qRgba(mix(face.red(), ink.red()), mix(face.green(), ink.green()),
                                                            mix(face.blue(), ink.blue()), qAlpha(idle));
        }
    }
}

}  // namespace

CHoverButton::CHoverButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

CHoverButton::~CHoverButton() = default;

bool CHoverButton::LoadBitmap(const QString& path, bool transparent) {
    const QString previousPath = m_path;
    const bool previousTransparent = m_transparent;
    m_path = path;
    m_transparent = transparent;
    if (Reload()) return true;
    m_path = previousPath;
    m_transparent = previousTransparent;
    return false;
}

bool CHoverButton::Reload() {
    QImage strip = LoadMappedBitmap(m_path, palette(), m_transparent);
    if (strip.isNull() || strip.width() / kFramesPerStrip <= 0) return false;
    DrawDisabledFrame(strip, palette());
    QImage strip2x = LoadMappedBitmap(DoubleSizePath(m_path), palette(), m_transparent);
    if (!strip2x.isNull() && strip2x.size() == strip.size() * 2) {
        DrawDisabledFrame(strip2x, palette());
    } else {
        strip2x = QImage();
    }
    if (!SetStrip(strip)) return false;
    m_strip2x = strip2x;
    return true;
}

bool CHoverButton::SetStrip(const QImage& strip) {
    const int frameWidth = strip.width() / kFramesPerStrip;
    if (strip.isNull() || frameWidth <= 0) return false;
    m_strip = strip;
    m_strip2x = QImage();
    m_frameWidth = frameWidth;
    m_frameHeight = strip.height();
    resize(m_frameWidth, m_frameHeight);
    updateGeometry();
    update();
    return true;
}

void CHoverButton::SetTooltipText(const QString& text, bool activate) {
    if (text.isEmpty()) return;
    // One tool per button: a later call replaces its text.
    m_hasTool = true;
    m_toolText = text;
    m_tooltipActive = activate;
    setToolTip(activate ? text : QString());
    if (!activate && QToolTip::isVisible()) QToolTip::hideText();
}

int CHoverButton::FrameFor(bool disabled, bool pressed, bool hover) noexcept {
    if (disabled) return FrameDisabled;
    if (pressed) return FramePressed;
    if (hover) return FrameHover;
    return FrameIdle;
}

int CHoverButton::CurrentFrame() const noexcept { return FrameFor(!isEnabled(), isDown(), m_hover); }

QSize CHoverButton::sizeHint() const { return m_strip.isNull() ? QSize(36, 36) : QSize(m_frameWidth, m_frameHeight); }

bool CHoverButton::PaintsFromDoubleSize() const {
    if (m_strip2x.isNull() || m_frameWidth <= 0) return false;
    const qreal scale = devicePixelRatioF() * width() / m_frameWidth;
    return scale > 1.01;
}

void CHoverButton::paintEvent(QPaintEvent*) {
    if (m_strip.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool large = PaintsFromDoubleSize();
    const QImage& strip = large ? m_strip2x : m_strip;
    const int factor = large ? 2 : 1;
    const QRect source(CurrentFrame() * m_frameWidth * factor, 0, m_frameWidth * factor, m_frameHeight * factor);
    painter.drawImage(rect(), strip, source);
    if (hasFocus()) {
        // Inside the picture's own rounded face, two pixels wide, so it
        // shows on the green face and beside it alike.
        QPen pen(palette().color(QPalette::Highlight), 2.0);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal r = width() / 6.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.0, 1.0, -1.0, -1.0), r, r);
    }
}

void CHoverButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CHoverButton::keyPressEvent(QKeyEvent* event) {
    // Space is the button's own (pressed on the key, clicked on release);
    // Enter clicks at once, with the pressed frame shown a moment.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (isEnabled()) animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CHoverButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Redrawn at the size the button has now, which its owner may have set.
    if (event->type() == QEvent::PaletteChange && !m_path.isEmpty()) {
        const QSize keep = size();
        if (Reload()) resize(keep);
    }
}

bool CHoverButton::event(QEvent* event) {
    // Without an active tool the button shows no tooltip at all, not even one
    // set by other code through setToolTip.
    if (event->type() == QEvent::ToolTip && !(m_hasTool && m_tooltipActive)) {
        event->ignore();
        return true;
    }
    return QAbstractButton::event(event);
}

}  // namespace kalmo
