#include "widgets/AnimatedPicture.h"

#include "widgets/GifBlockWalk.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <QPainter>

#include <chrono>

namespace kalmo {

namespace {

constexpr int kShortDelayLimit = 5;  // hundredths; anything shorter is too fast to see
constexpr int kShortDelayMs = 200;

QImage Decode(const QByteArray& bytes, const char* format = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    return reader.read();
}

}  // namespace

AnimatedPicture::AnimatedPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

AnimatedPicture::~AnimatedPicture() { UnLoad(); }

// ---------------------------------------------------------------- loading

bool AnimatedPicture::Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        UnLoad();
        return false;
    }
    return Load(file.readAll());
}

bool AnimatedPicture::Load(const QByteArray& data) {
    UnLoad();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    const auto size = static_cast<std::size_t>(data.size());

    GifHeader header;
    const std::vector<GifFrameInfo> found = WalkGif(bytes, size, &header);
    m_isGif = header.isGif;

    if (m_isGif) {
        if (found.empty()) return false;
        if (found.size() == 1) {
            m_single = Decode(data, "gif");
            if (m_single.isNull()) return false;
            m_pictureSize = m_single.size();
        } else {
            m_pictureSize = QSize(header.screenWidth, header.screenHeight);
            const QRect screen(QPoint(0, 0), m_pictureSize);
            for (const GifFrameInfo& info : found) {
                const std::vector<std::uint8_t> one = BuildSingleFrameGif(bytes, size, header, info);
                const QImage decoded = Decode(
                    QByteArray(reinterpret_cast<const char*>(one.data()), static_cast<qsizetype>(one.size())), "gif");
                if (decoded.isNull()) continue;
                Frame frame;
                frame.rect = QRect(info.left, info.top, info.width, info.height);
                // The decoder gives the whole logical screen with the frame
                // placed in it; keep only the frame's own pixels.
                frame.image = decoded.rect().contains(frame.rect) ? decoded.copy(frame.rect) : decoded;
                frame.image = frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                frame.delay = info.delay;
                frame.disposal = info.disposal;
                if (!screen.intersects(frame.rect)) continue;
                m_frames.push_back(std::move(frame));
            }
            if (m_frames.empty()) return false;
        }
    } else {
        m_single = Decode(data);
        if (m_single.isNull()) return false;
        m_pictureSize = m_single.size();
    }

    if (!PrepareOffscreen()) {
        UnLoad();
        return false;
    }
    return true;
}

bool AnimatedPicture::PrepareOffscreen() {
    if (m_pictureSize.isEmpty()) return false;
    QImage offscreen(m_pictureSize, QImage::Format_ARGB32_Premultiplied);
    if (offscreen.isNull()) return false;  // a screen size too large to allocate
    resize(m_pictureSize);
    const QColor face = palette().color(QPalette::Button);
    offscreen.fill(face);
    {
        std::lock_guard lock(m_pictureLock);
        m_offscreen = std::move(offscreen);
        m_background = face;
    }
    m_ready = true;
    return true;
}

// ---------------------------------------------------------------- settings

void AnimatedPicture::SetBkColor(const QColor& colour) {
    if (!m_ready) return;
    {
        std::lock_guard lock(m_pictureLock);
        m_background = colour;
        m_offscreen.fill(colour);
    }
    update();
}

void AnimatedPicture::SetPaintRect(const QRect& rect) {
    m_paintRect = rect;
    update();
}

QColor AnimatedPicture::BkColor() const {
    std::lock_guard lock(m_pictureLock);
    return m_background;
}

QImage AnimatedPicture::Snapshot() const {
    std::lock_guard lock(m_pictureLock);
    return m_offscreen.copy();
}

int AnimatedPicture::FrameDelayMs(int delay) noexcept {
    // A frame without a control extension (delay -1) counts as a short one.
    return delay < kShortDelayLimit ? kShortDelayMs : 10 * delay;
}

bool AnimatedPicture::StartAnotherPass(int loopLimit, int& loopsPlayed) noexcept {
    if (loopLimit < 0 || loopsPlayed < loopLimit) {
        ++loopsPlayed;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- playing

void AnimatedPicture::Draw() {
    if (!m_ready) return;
    if (!m_frames.empty()) {
        Stop();
        m_loopsPlayed.store(0);
        m_framesShown.store(0);
        m_playing.store(true);
        m_thread = std::thread([this] { Play(); });
        return;
    }
    {
        std::lock_guard lock(m_pictureLock);
        QPainter painter(&m_offscreen);
        painter.drawImage(QRect(QPoint(0, 0), m_pictureSize), m_single);
    }
    update();
}

void AnimatedPicture::Play() {
    int index = m_currentFrame.load();
    if (index >= FrameCount()) index = 0;
    Dispose(m_frames[static_cast<std::size_t>(index)]);

    for (;;) {
        const Frame& frame = m_frames[static_cast<std::size_t>(index)];
        RenderFrame(frame);
        {
            std::unique_lock lock(m_exitLock);
            if (m_exitSignal.wait_for(lock, std::chrono::milliseconds(FrameDelayMs(frame.delay)),
                                      [this] { return m_exitRequest; })) {
                break;
            }
        }
        Dispose(frame);

        if (index + 1 < FrameCount()) {
            ++index;
        } else {
            int loops = m_loopsPlayed.load();
            if (StartAnotherPass(m_loopLimit.load(), loops)) {
                m_loopsPlayed.store(loops);
                index = 0;
                std::lock_guard lock(m_pictureLock);
                m_offscreen.fill(m_background);
            }
            // Otherwise the last frame is shown again, with its delay, until
            // the player is stopped.
        }
        m_currentFrame.store(index);
    }
    m_playing.store(false);
}

void AnimatedPicture::RenderFrame(const Frame& frame) {
    {
        std::lock_guard lock(m_pictureLock);
        if (frame.disposal == 3) m_savedArea = m_offscreen.copy(frame.rect);
        QPainter painter(&m_offscreen);
        painter.drawImage(frame.rect, frame.image);
    }
    m_framesShown.fetch_add(1);
    RequestRepaint();
}

void AnimatedPicture::Dispose(const Frame& frame) {
    std::lock_guard lock(m_pictureLock);
    if (frame.disposal == 2) {
        QPainter painter(&m_offscreen);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(frame.rect, m_background);
    } else if (frame.disposal == 3 && !m_savedArea.isNull()) {
        QPainter painter(&m_offscreen);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(frame.rect.topLeft(), m_savedArea);
        m_savedArea = QImage();
    }
}

void AnimatedPicture::RequestRepaint() {
    // Widgets belong to the GUI thread; the call is dropped if the control
    // is gone before it runs.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void AnimatedPicture::Stop() {
    m_playing.store(false);
    {
        std::lock_guard lock(m_exitLock);
        m_exitRequest = true;
    }
    m_exitSignal.notify_all();
    // The player only ever waits on the exit signal or holds the picture
    // lock for one frame's drawing, so it ends at once; it is joined rather
    // than abandoned, because an abandoned player would outlive the control.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_exitLock);
    m_exitRequest = false;
}

void AnimatedPicture::UnLoad() {
    Stop();
    m_frames.clear();
    m_single = QImage();
    m_pictureSize = QSize();
    m_isGif = false;
    m_ready = false;
    m_paintRect = QRect();
    m_currentFrame.store(0);
    m_loopsPlayed.store(0);
    m_framesShown.store(0);
    std::lock_guard lock(m_pictureLock);
    m_offscreen = QImage();
    m_savedArea = QImage();
    m_background = Qt::white;
}

// ---------------------------------------------------------------- painting

void AnimatedPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    std::lock_guard lock(m_pictureLock);
    if (m_offscreen.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    if (m_paintRect.width() > 0) {
        painter.drawImage(QPoint(0, 0), m_offscreen, m_paintRect);
    } else {
        painter.drawImage(QPoint(0, 0), m_offscreen);
    }
}

}  // namespace kalmo
