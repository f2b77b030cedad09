#include "widgets/AnimatedPicture.h"

#include <QImageReader>
#include <QMovie>
#include <QPainter>

#include <algorithm>

namespace kalmo {

AnimatedPicture::AnimatedPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// The movie is a child and goes with the control; it plays on this thread's
// timers, so nothing of it can run while the control is being destroyed.
AnimatedPicture::~AnimatedPicture() = default;

bool AnimatedPicture::Load(const QString& path) {
    UnLoad();
    // The first frame is decoded here, so that a file that cannot be shown
    // is refused now rather than found empty when it starts playing.
    QImageReader reader(path);
    const QImage first = reader.read();
    if (first.isNull()) return false;

    m_movie = new QMovie(path, QByteArray(), this);
    // Every frame is decoded once and kept, not decoded again on each pass.
    m_movie->setCacheMode(QMovie::CacheAll);
    connect(m_movie, &QMovie::frameChanged, this, &AnimatedPicture::OnFrame);
    connect(m_movie, &QMovie::finished, this, &AnimatedPicture::OnMovieEnded);
    m_pictureSize = first.size();
    m_background = palette().color(QPalette::Button);
    resize(m_pictureSize);
    update();
    return true;
}

void AnimatedPicture::UnLoad() {
    delete m_movie;
    m_movie = nullptr;
    m_shown = QPixmap();
    m_pictureSize = QSize();
    m_loopsPlayed = 0;
    m_furthestFrame = -1;
    update();
}

void AnimatedPicture::SetBkColor(const QColor& colour) {
    if (m_movie == nullptr) return;
    m_background = colour;
    update();
}

void AnimatedPicture::Draw() {
    if (m_movie == nullptr) return;
    m_movie->stop();
    m_loopsPlayed = 0;
    m_furthestFrame = -1;
    m_movie->start();
}

void AnimatedPicture::Stop() {
    if (m_movie != nullptr) m_movie->stop();
}

bool AnimatedPicture::AnotherPassAllowed() const noexcept { return m_loopLimit < 0 || m_loopsPlayed < m_loopLimit; }

void AnimatedPicture::OnFrame(int frame) {
    if (frame == 0 && m_furthestFrame >= 0) ++m_loopsPlayed;
    m_furthestFrame = std::max(m_furthestFrame, frame);
    m_shown = m_movie->currentPixmap();
    update();
    // A file that loops by itself would go on to its first frame: after the
    // last pass the movie pauses here instead, holding the last frame.
    const int last = m_movie->frameCount() - 1;
    if (last > 0 && frame == last && !AnotherPassAllowed()) m_movie->setPaused(true);
}

void AnimatedPicture::OnMovieEnded() {
    // The movie ends where the file asks for no more loops, or at a frame it
    // cannot decode. The frame on show stays; another pass starts if one is
    // due. A picture of one frame has nothing to play again.
    if (m_furthestFrame > 0 && AnotherPassAllowed()) m_movie->start();
}

void AnimatedPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_movie == nullptr) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    painter.fillRect(rect(), m_background);
    if (!m_shown.isNull()) painter.drawPixmap(0, 0, m_shown);
}

}  // namespace kalmo
