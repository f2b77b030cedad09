// A static picture that plays an animated GIF on a thread of its own. The GIF
// is split into single-frame GIFs (GifBlockWalk.h), each decoded once at load
// time; the player thread composes them into an off-screen picture, honouring
// delays, disposal methods and a loop limit, and asks the GUI thread to
// repaint. A single-frame GIF or any other image Qt can read is shown still.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kalmo {

class AnimatedPicture : public QWidget {
    Q_OBJECT
public:
    struct Frame {
        QImage image;    // decoded, cropped to the frame's own rectangle
        QRect rect;      // left, top, width, height within the picture
        int delay = -1;  // hundredths of a second, -1 without a control extension
        int disposal = 0;
    };

    explicit AnimatedPicture(QWidget* parent = nullptr);
    ~AnimatedPicture() override;

    // Loads a GIF or other image from a resource or file path
    // (":/kalmo/emblem.gif").
    [[nodiscard]] bool Load(const QString& path);
    // Loads from bytes in memory. Unloads first. False when nothing could be
    // decoded; the control is then empty.
    [[nodiscard]] bool Load(const QByteArray& data);

    // Only once loaded: stores the colour and clears the whole picture to it.
    void SetBkColor(const QColor& colour);
    // -1 plays for ever; n >= 0 plays n + 1 passes and then holds the last frame.
    void SetLoopLimit(int limit) noexcept { m_loopLimit.store(limit); }
    // Part of the picture painting shows; an empty rectangle shows all of it.
    void SetPaintRect(const QRect& rect);

    // Starts the player (several frames) or renders the still picture once.
    void Draw();
    // Ends the player thread and waits for it.
    void Stop();
    // Stops and forgets everything loaded; the background returns to white.
    void UnLoad();

    // How long a frame stays, in milliseconds: 200 for delays below 5
    // hundredths (and for frames without a delay), else 10 x delay.
    static int FrameDelayMs(int delay) noexcept;
    // After the last frame: whether another pass starts (counting it in
    // loopsPlayed) or the last frame is held.
    static bool StartAnotherPass(int loopLimit, int& loopsPlayed) noexcept;

    bool IsReady() const noexcept { return m_ready; }
    bool IsGif() const noexcept { return m_isGif; }
    bool IsPlaying() const noexcept { return m_playing.load(); }
    bool HasThread() const noexcept { return m_thread.joinable(); }
    int FrameCount() const noexcept { return static_cast<int>(m_frames.size()); }
    const std::vector<Frame>& Frames() const noexcept { return m_frames; }
    QSize PictureSize() const noexcept { return m_pictureSize; }
    QColor BkColor() const;
    int LoopLimit() const noexcept { return m_loopLimit.load(); }
    int CurrentFrame() const noexcept { return m_currentFrame.load(); }
    int LoopsPlayed() const noexcept { return m_loopsPlayed.load(); }
    // Frames rendered since the player started.
    int FramesShown() const noexcept { return m_framesShown.load(); }
    // A copy of the composed picture, taken under the lock.
    QImage Snapshot() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Play();
    void RenderFrame(const Frame& frame);
    void Dispose(const Frame& frame);
    void FillAll(const QColor& colour);
    void RequestRepaint();
    [[nodiscard]] bool PrepareOffscreen();

    // Set once at load, read-only while the player runs.
    std::vector<Frame> m_frames;
    QImage m_single;
    QSize m_pictureSize;
    bool m_isGif = false;
    bool m_ready = false;
    QRect m_paintRect;

    // Shared with the player: the composed picture, the saved area under a
    // disposal-3 frame, and the background colour.
    mutable std::mutex m_pictureLock;
    QImage m_offscreen;
    QImage m_savedArea;
    QColor m_background = Qt::white;

    std::atomic<int> m_loopLimit{-1};
    std::atomic<int> m_loopsPlayed{0};
    std::atomic<int> m_currentFrame{0};
    std::atomic<int> m_framesShown{0};
    std::atomic<bool> m_playing{false};

    std::thread m_thread;
    std::mutex m_exitLock;
    std::condition_variable m_exitSignal;
    bool m_exitRequest = false;
};

}  // namespace kalmo
