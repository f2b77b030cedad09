// A static picture that plays an animated GIF with QMovie. The movie decodes
// and composes the frames (offsets, disposal methods, transparency) and times
// them by the delays the file gives, on the GUI thread's timers; the control
// paints its background colour with the current frame over it, and decides
// itself how many passes are played before the last frame is held. A still
// image, or a GIF of one frame, is simply shown.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QWidget>

class QMovie;

namespace kalmo {

class AnimatedPicture : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedPicture(QWidget* parent = nullptr);
    ~AnimatedPicture() override;

    // Loads a picture from a resource or file path (":/kalmo/emblem.gif").
    // False, with nothing loaded and nothing shown, when the path cannot be
    // read or its first frame cannot be decoded. The control takes the size
    // of the first frame; the background becomes the button face.
    [[nodiscard]] bool Load(const QString& path);

    // Only once loaded: the colour shown under the picture's transparent parts.
    void SetBkColor(const QColor& colour);
    // -1 plays for ever; n >= 0 plays n + 1 passes and then holds the last
    // frame, whatever loop count the file itself carries.
    void SetLoopLimit(int limit) noexcept { m_loopLimit = limit; }

    // Plays from the first frame; until then only the background is shown.
    void Draw();
    // Stops playing; the frame on show stays.
    void Stop();

    // The first frame's size; empty when nothing is loaded.
    QSize PictureSize() const noexcept { return m_pictureSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UnLoad();
    void OnFrame(int frame);
    void OnMovieEnded();
    [[nodiscard]] bool AnotherPassAllowed() const noexcept;

    QMovie* m_movie = nullptr;  // a child; none while nothing is loaded
    QPixmap m_shown;            // the frame on show, null before the first
    QSize m_pictureSize;
    QColor m_background;
    int m_loopLimit = -1;
    int m_loopsPlayed = 0;     // passes begun after the first
    int m_furthestFrame = -1;  // highest frame number shown since Draw
};

}  // namespace kalmo
