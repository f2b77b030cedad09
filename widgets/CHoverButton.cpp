#include "widgets/CHoverButton.h"

#include "widgets/BitmapResources.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace kalmo {

namespace {
constexpr int kFramesPerStrip = 4;
}

CHoverButton::CHoverButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

CHoverButton::~CHoverButton() = default;

bool CHoverButton::LoadBitmap(const QString& path, bool transparent) {
    const QImage strip = LoadMappedBitmap(path, palette(), transparent);
    return !strip.isNull() && SetStrip(strip);
}

bool CHoverButton::SetStrip(const QImage& strip) {
    const int frameWidth = strip.width() / kFramesPerStrip;
    if (strip.isNull() || frameWidth <= 0) return false;
    m_strip = strip;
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

void CHoverButton::paintEvent(QPaintEvent*) {
    if (m_strip.isNull()) return;
    QPainter painter(this);
    const QRect source(CurrentFrame() * m_frameWidth, 0, m_frameWidth, m_frameHeight);
    painter.drawImage(QPoint(0, 0), m_strip, source);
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
