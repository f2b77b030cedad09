#include "widgets/AnimatedPicture.h"

#include "GifBytes.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>

#include <functional>

namespace kalmo {
namespace {

using test::GifBytes;

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBackground = qRgb(0, 80, 40);

// Waits, keeping the GUI thread's events flowing, until `done` holds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Two whole-screen frames, red then green, each shown `delay` hundredths.
QByteArray TwoFrames(int delay) {
    GifBytes g;
    g.Header(6, 4).Control(delay, 1).Image(0, 0, 6, 4, 0).Control(delay, 1).Image(0, 0, 6, 4, 1).Trailer();
    return g.ToByteArray();
}

TEST(AnimatedPicture, FrameDelays) {
    const struct { int delay, ms; } cases[] = {{-1, 200}, {0, 200}, {4, 200}, {5, 50}, {12, 120}, {80, 800}};
    for (const auto& c : cases) EXPECT_EQ(AnimatedPicture::FrameDelayMs(c.delay), c.ms) << c.delay;
}

TEST(AnimatedPicture, LoopLimitCountsExtraPasses) {
    const struct {
        int limit;
        int passesStarted;  // within the first ten ends of a pass
    } cases[] = {{-1, 10}, {0, 0}, {2, 2}};
    for (const auto& c : cases) {
        int played = 0, started = 0;
        for (int i = 0; i < 10; ++i) started += AnimatedPicture::StartAnotherPass(c.limit, played) ? 1 : 0;
        EXPECT_EQ(started, c.passesStarted) << c.limit;
        EXPECT_EQ(played, c.passesStarted) << c.limit;
    }
}

TEST(AnimatedPicture, SingleFrameGifIsRenderedOnceWithoutThread) {
    GifBytes g;
    g.Header(5, 3).Control(10, 0).Image(0, 0, 5, 3, 2).Trailer();
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(g.ToByteArray()));
    EXPECT_TRUE(pic.IsGif());
    EXPECT_TRUE(pic.IsReady());
    EXPECT_EQ(pic.FrameCount(), 0);
    EXPECT_EQ(pic.size(), QSize(5, 3)) << "the control takes the picture's size";
    pic.Draw();
    EXPECT_FALSE(pic.HasThread());
    EXPECT_EQ(pic.Snapshot().pixel(2, 1), kBlue);
}

TEST(AnimatedPicture, OtherImagesAreShownStill) {
    QImage image(7, 9, QImage::Format_RGB32);
    image.fill(kGreen);
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(Png(image)));
    EXPECT_FALSE(pic.IsGif());
    EXPECT_EQ(pic.PictureSize(), QSize(7, 9));
    pic.Draw();
    EXPECT_FALSE(pic.HasThread());
    EXPECT_EQ(pic.Snapshot().pixel(3, 3), kGreen);
}

TEST(AnimatedPicture, RefusesWhatItCannotShow) {
    AnimatedPicture pic;
    EXPECT_FALSE(pic.Load(QByteArray("not a picture at all")));
    EXPECT_FALSE(pic.IsReady());
    EXPECT_FALSE(pic.Load(QByteArray("GIF89a")));  // a GIF without frames
    EXPECT_FALSE(pic.Load(QByteArray()));
    EXPECT_FALSE(pic.Load(QStringLiteral(":/kalmo/missing.gif")));

    GifBytes huge;  // a logical screen too large to hold off screen
    huge.Header(65535, 65535).Control(5, 0).Image(0, 0, 1, 1, 0).Control(5, 0).Image(0, 0, 1, 1, 1).Trailer();
    EXPECT_FALSE(pic.Load(huge.ToByteArray()));
    EXPECT_FALSE(pic.IsReady());
    pic.Draw();  // nothing loaded: nothing happens
    EXPECT_FALSE(pic.HasThread());
}

TEST(AnimatedPicture, BackgroundColourFollowsLoadState) {
    AnimatedPicture pic;
    EXPECT_EQ(pic.BkColor(), QColor(Qt::white));
    pic.SetBkColor(QColor(kBackground));
    EXPECT_EQ(pic.BkColor(), QColor(Qt::white)) << "ignored until a picture is loaded";

    ASSERT_TRUE(pic.Load(TwoFrames(5)));
    EXPECT_EQ(pic.BkColor(), pic.palette().color(QPalette::Button));
    pic.SetBkColor(QColor(kBackground));
    EXPECT_EQ(pic.BkColor(), QColor(kBackground));
    EXPECT_EQ(pic.Snapshot().pixel(0, 0), kBackground);

    pic.UnLoad();
    EXPECT_FALSE(pic.IsReady());
    EXPECT_EQ(pic.FrameCount(), 0);
    EXPECT_EQ(pic.BkColor(), QColor(Qt::white));
    EXPECT_TRUE(pic.Snapshot().isNull());
}

TEST(AnimatedPicture, LoopLimitZeroPlaysOnceAndHoldsTheLastFrame) {
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(TwoFrames(5)));
    EXPECT_EQ(pic.FrameCount(), 2);
    pic.SetLoopLimit(0);
    pic.Draw();
    EXPECT_TRUE(pic.HasThread());
    // Held: the last frame keeps being shown again.
    ASSERT_TRUE(WaitFor([&] { return pic.FramesShown() >= 5; }));
    EXPECT_EQ(pic.CurrentFrame(), 1);
    EXPECT_EQ(pic.LoopsPlayed(), 0);
    EXPECT_EQ(pic.Snapshot().pixel(3, 2), kGreen);
    pic.Stop();
    EXPECT_FALSE(pic.IsPlaying());
}

TEST(AnimatedPicture, LoopLimitTwoGivesThreePasses) {
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(TwoFrames(5)));
    pic.SetLoopLimit(2);
    pic.Draw();
    // Three passes of two frames, then the last frame again and again.
    ASSERT_TRUE(WaitFor([&] { return pic.FramesShown() >= 9; }));
    EXPECT_EQ(pic.LoopsPlayed(), 2);
    EXPECT_EQ(pic.CurrentFrame(), 1);
    pic.Stop();
}

TEST(AnimatedPicture, NoLimitKeepsLooping) {
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(TwoFrames(5)));
    EXPECT_EQ(pic.LoopLimit(), -1);
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return pic.LoopsPlayed() >= 4; }));
    pic.Stop();
}

TEST(AnimatedPicture, StopDoesNotWaitOutALongDelay) {
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(TwoFrames(3000)));  // 30 s per frame
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return pic.FramesShown() >= 1; }));
    QElapsedTimer clock;
    clock.start();
    pic.Stop();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(pic.HasThread());
    EXPECT_FALSE(pic.IsPlaying());

    // Drawing again plays again; destroying the control ends the player.
    pic.Draw();
    EXPECT_TRUE(pic.HasThread());
}

// What the picture looks like while the last frame is held, after each
// disposal method of the frame before it.
struct DisposalCase {
    const char* name;
    int disposal;  // of the small green frame in the top-left corner
    QRgb corner;   // at (0, 0) while the last frame is held
};

class AnimatedPictureDisposal : public ::testing::TestWithParam<DisposalCase> {};

TEST_P(AnimatedPictureDisposal, RestoresWhatTheMethodSays) {
    const DisposalCase c = GetParam();
    GifBytes g;
    g.Header(8, 8)
        .Control(5, 1)
        .Image(0, 0, 8, 8, 0)  // red everywhere
        .Control(5, c.disposal)
        .Image(0, 0, 4, 4, 1)  // green corner
        .Control(5, 1)
        .Image(6, 6, 2, 2, 2)  // blue far corner, held
        .Trailer();
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(g.ToByteArray()));
    ASSERT_EQ(pic.FrameCount(), 3);
    pic.SetBkColor(QColor(kBackground));
    pic.SetLoopLimit(0);
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return pic.FramesShown() >= 4; }));
    const QImage shown = pic.Snapshot();
    EXPECT_EQ(shown.pixel(0, 0), c.corner);
    EXPECT_EQ(shown.pixel(5, 5), kRed) << "outside every later frame";
    EXPECT_EQ(shown.pixel(7, 7), kBlue);
}

INSTANTIATE_TEST_SUITE_P(Methods, AnimatedPictureDisposal,
                         ::testing::Values(DisposalCase{"Keep", 1, kGreen}, DisposalCase{"Unspecified", 0, kGreen},
                                           DisposalCase{"Background", 2, kBackground},
                                           DisposalCase{"Previous", 3, kRed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnimatedPicture, FramePlacedAtItsOffset) {
    GifBytes g;
    g.Header(10, 10).Control(5, 1).Image(0, 0, 10, 10, 0).Control(5, 1).Image(7, 2, 3, 3, 2).Trailer();
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(g.ToByteArray()));
    ASSERT_EQ(pic.FrameCount(), 2);
    EXPECT_EQ(pic.Frames()[1].rect, QRect(7, 2, 3, 3));
    EXPECT_EQ(pic.Frames()[1].image.size(), QSize(3, 3));
    pic.SetLoopLimit(0);
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return pic.FramesShown() >= 3; }));
    const QImage shown = pic.Snapshot();
    EXPECT_EQ(shown.pixel(8, 3), kBlue);
    EXPECT_EQ(shown.pixel(6, 3), kRed);
    EXPECT_EQ(shown.pixel(8, 6), kRed);
}

TEST(AnimatedPicture, PaintRectChoosesWhatTheControlShows) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(kRed);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) image.setPixel(x, y, kBlue);
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(Png(image)));
    pic.Draw();
    EXPECT_EQ(pic.grab().toImage().pixel(0, 0), kRed);
    pic.SetPaintRect(QRect(4, 4, 4, 4));
    EXPECT_EQ(pic.grab().toImage().pixel(0, 0), kBlue);
}

// The main window's emblem: loaded from the resources, several frames, played
// while the GUI thread keeps painting from the same picture.
TEST(AnimatedPicture, EmblemPlaysWhilePainted) {
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(QStringLiteral(":/kalmo/emblem.gif")));
    EXPECT_EQ(pic.PictureSize(), QSize(90, 110));
    EXPECT_GE(pic.FrameCount(), 4);
    pic.SetBkColor(QColor(kBackground));
    pic.SetLoopLimit(2);
    pic.show();
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] {
        (void)pic.grab();
        return pic.FramesShown() >= 3;
    }));
    EXPECT_TRUE(pic.IsPlaying());
}

}  // namespace
}  // namespace kalmo
