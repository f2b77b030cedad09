// A static panel that stretches a bitmap over its whole area and draws its
// text on top. The decorative strip at the main window's left edge. A bitmap
// loaded by name may have a double-size companion ("panel@2x.png"), drawn
// instead on screens of more than one device pixel per pixel.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace kalmo {

class PicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit PicturePanel(QWidget* parent = nullptr);
    ~PicturePanel() override;

    // Replaces the bitmap (a null image removes it). Does not change how the
    // panel remembers the bitmap was loaded.
    void SetBitmap(const QImage& bitmap);
    // Loads by resource or file path (":/kalmo/panel.png") and remembers the
    // name, so that a change of palette loads it again. False when there is
    // no such picture; the previous bitmap then stays.
    [[nodiscard]] bool LoadBitmap(const QString& name);

    // Text drawn over the picture, on a single line.
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    // Where the text stands: left and top by default; AlignHCenter,
    // AlignRight and AlignVCenter are the flags the panel honours.
    void SetTextAlignment(Qt::Alignment alignment);

    const QImage& Bitmap() const noexcept { return m_bitmap; }
    QString ResourceName() const { return m_resourceName; }
    // The part of the bitmap that is stretched: it leaves out the last
    // column and the last row.
    QRect SourceRect() const noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] bool Reload();

    QImage m_bitmap;
    QImage m_bitmap2x;
    QString m_resourceName;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
};

}  // namespace kalmo
