/*
 * Draws a bitmap stretched over the whole widget, with optional text over it, and falls back to
 * the palette's button colour when no bitmap is set. LoadBitmap stores the resource name and calls
 * Reload, which loads the bitmap and tries a double-size companion. paintEvent draws the companion
 * on high-density screens and the plain bitmap otherwise. A palette change calls Reload again, so
 * the resource name is the state that ties loading, painting and theme changes together.
 */
#include "widgets/PicturePanel.h"

#include "widgets/BitmapResources.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace kalmo {

PicturePanel::PicturePanel(QWidget* parent) : QWidget(parent) {
    // The panel paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PicturePanel::~PicturePanel() = default;

void PicturePanel::SetBitmap(const QImage& bitmap) {
    m_bitmap = bitmap;
    // Dropping the companion here means one left over from an earlier bitmap is never drawn with a
    // new one; Reload sets it again afterwards.
    m_bitmap2x = QImage();
    update();
}

bool PicturePanel::LoadBitmap(const QString& name) {
    m_resourceName = name;
    return Reload();
}

bool PicturePanel::Reload() {
    const QImage bitmap = LoadMappedBitmap(m_resourceName, palette(), false);
    // On failure it returns before SetBitmap, so the previous bitmap and companion stay.
    if (bitmap.isNull()) return false;
    SetBitmap(bitmap);
    const QImage large = LoadMappedBitmap(DoubleSizePath(m_resourceName), palette(), false);
    // The companion is kept only at exactly twice the size, so its doubled source rectangle lines
    // up. A 100x40 bitmap needs a 200x80 companion.
    if (large.size() == bitmap.size() * 2) m_bitmap2x = large;
    return true;
}

void PicturePanel::SetText(const QString& text) {
    m_text = text;
    update();
}

void PicturePanel::SetTextAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QRect PicturePanel::SourceRect() const noexcept {
    if (m_bitmap.isNull()) return {};
    // A one-pixel bitmap still gives its one pixel rather than nothing.
    return QRect(0, 0, std::max(1, m_bitmap.width() - 1), std::max(1, m_bitmap.height() - 1));
}

void PicturePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_bitmap.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    } else if (!m_bitmap2x.isNull() && devicePixelRatioF() > 1.0) {
        const QRect source = SourceRect();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The source rectangle is doubled to match the companion. For a 100x40 bitmap, 0,0,99,39
        // becomes 0,0,198,78 in the 200x80 image.
        painter.drawImage(rect(), m_bitmap2x, QRect(source.topLeft() * 2, source.size() * 2));
    } else {
        painter.drawImage(rect(), m_bitmap, SourceRect());
    }
    if (m_text.isEmpty()) return;

    int flags = Qt::TextSingleLine | Qt::TextDontClip | Qt::TextWordWrap;
    // Any alignment without AlignVCenter, AlignBottom included, is drawn at the top.
    flags |= (m_alignment & Qt::AlignVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    if (m_alignment & Qt::AlignHCenter)
        flags |= Qt::AlignHCenter;
    else if (m_alignment & Qt::AlignRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), flags, m_text);
}

void PicturePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The bitmap's 3-D greys were mapped to the old palette; only a bitmap
    // loaded from a resource can be mapped again.
    if (event->type() == QEvent::PaletteChange && !m_resourceName.isEmpty()) {
        (void)Reload();
    }
}

}  // namespace kalmo
