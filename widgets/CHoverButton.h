// A picture button drawn from a horizontal strip of four equal frames:
// 0 idle, 1 pressed, 2 under the mouse, 3 disabled. It sizes itself to one
// frame and carries one tooltip whose text can be replaced.
//
// A strip loaded by name may come with a second one at twice the size
// ("strip_copy@2x.png" beside "strip_copy.png"); a button drawn larger than
// its frame, or on a screen of more than one device pixel per pixel, paints
// from that one, so the picture stays sharp. The disabled frame of a loaded
// strip is drawn from the idle one in the palette's button colours, so it
// reads well on a light palette and a dark one alike; a palette change draws
// it again.
//
// Keyboard: a focused button shows a focus frame in the palette's highlight
// colour; Space and Enter press it.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>

namespace kalmo {

class CHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Frame { FrameIdle = 0, FramePressed = 1, FrameHover = 2, FrameDisabled = 3 };

    explicit CHoverButton(QWidget* parent = nullptr);
    ~CHoverButton() override;

    // Loads the strip from a Qt resource or file path (":/kalmo/strip_help.png"),
    // and its double-size companion when there is one. The strip's
    // standard greys follow the palette; with `transparent` the colour of its
    // top-left pixel becomes see-through. Frame width is the strip width / 4
    // (truncated), frame height the strip height, and the button is resized
    // to one frame. False, with the button left as it was, when the picture
    // cannot be read or is narrower than four pixels.
    [[nodiscard]] bool LoadBitmap(const QString& path, bool transparent = true);
    // Takes an already loaded strip (no colour mapping, no second size).
    [[nodiscard]] bool SetStrip(const QImage& strip);

    // Sets the text of the button's single tooltip tool, creating the tool on
    // first use, and shows or silences the tooltip. Empty text changes nothing.
    void SetTooltipText(const QString& text, bool activate = true);

    // Which frame a button in this state shows: disabled beats pressed beats
    // hover.
    static int FrameFor(bool disabled, bool pressed, bool hover) noexcept;
    // The frame painting would choose now.
    int CurrentFrame() const noexcept;

    int FrameWidth() const noexcept { return m_frameWidth; }
    int FrameHeight() const noexcept { return m_frameHeight; }
    bool IsHover() const noexcept { return m_hover; }
    bool HasTool() const noexcept { return m_hasTool; }
    bool TooltipActive() const noexcept { return m_tooltipActive; }
    QString TooltipText() const { return m_toolText; }
    // True when painting at the button's present size and screen uses the
    // double-size strip.
    bool PaintsFromDoubleSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] bool Reload();

    bool m_hover = false;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QImage m_strip;
    QImage m_strip2x;
    QString m_path;
    bool m_transparent = true;
    bool m_hasTool = false;
    bool m_tooltipActive = false;
    QString m_toolText;
};

}  // namespace kalmo
