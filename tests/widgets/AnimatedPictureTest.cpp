#include "widgets/AnimatedPicture.h"

#include "GifBytes.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMovie>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kalmo {
namespace {

using test::GifBytes;

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBackground = qRgb(0, 80, 40);
constexpr int kTransparent = 3;  // white in GifBytes' table, used by no frame

// Waits, keeping the GUI thread's events flowing, until `done` holds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps the events flowing for a while, whatever happens.
void Idle(int ms) {
    (void)WaitFor([] { return false; }, ms);
}

QRgb ShownAt(AnimatedPicture& pic, int x, int y) { return pic.grab().toImage().pixel(x, y); }

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Two whole-screen frames, red then green, each shown `delay` hundredths.
// With `looping` the file asks to be played for ever.
QByteArray TwoFrames(int delay, bool looping = false) {
    GifBytes g;
    g.Header(6, 4);
    if (looping) g.Looping();
    g.Control(delay, 1).Image(0, 0, 6, 4, 0).Control(delay, 1).Image(0, 0, 6, 4, 1).Trailer();
    return g.ToByteArray();
}

// The pictures a test plays are files, as the emblem is.
class PictureFiles {
public:
    QString Write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("picture%1").arg(count++));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return path;
    }

private:
    QTemporaryDir dir;
    int count = 0;
};

// Records the frames the control's movie shows, for as long as it lives.
struct FrameLog {
    explicit FrameLog(AnimatedPicture& pic) : movie(pic.findChild<QMovie*>()) {
        if (movie != nullptr)
            QObject::connect(movie, &QMovie::frameChanged, &context, [this](int n) { frames.push_back(n); });
    }
    int Passes() const { return static_cast<int>(std::count(frames.begin(), frames.end(), 0)); }
    bool Playing() const { return movie != nullptr && movie->state() == QMovie::Running; }

    QPointer<QMovie> movie;
    std::vector<int> frames;
    QObject context;  // first to go: the log hears no frame once it is gone
};

TEST(AnimatedPicture, QtCanPlayGifs) {
    // The gif reader comes with Qt's own gui package, not with the extra
    // image format plugins.
    EXPECT_TRUE(QMovie::supportedFormats().contains("gif"));
}

// The main window's emblem, from the resources.
TEST(AnimatedPicture, EmblemPlays) {
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(QStringLiteral(":/kalmo/emblem.gif")));
    EXPECT_EQ(pic.PictureSize(), QSize(90, 110));
    EXPECT_EQ(pic.size(), QSize(90, 110)) << "the control takes the picture's size";
    pic.SetBkColor(QColor(kBackground));
    pic.SetLoopLimit(2);
    FrameLog log(pic);
    ASSERT_NE(log.movie, nullptr);
    pic.show();
    pic.Draw();
    const QImage first = pic.grab().toImage();
    ASSERT_TRUE(WaitFor([&] { return log.frames.size() >= 3; }));
    EXPECT_EQ(log.frames[0], 0);
    EXPECT_EQ(log.frames[1], 1);
    EXPECT_TRUE(log.Playing());
    EXPECT_NE(pic.grab().toImage(), first) << "the picture moves";
}

// What a still picture (or a GIF of one frame) shows once drawn.
struct StillCase {
    const char* name;
    std::function<QByteArray()> bytes;
    QSize size;
    QRgb inside;  // at (2, 1)
};

class AnimatedPictureStill : public ::testing::TestWithParam<StillCase> {};

TEST_P(AnimatedPictureStill, IsShownAsItIs) {
    const StillCase& c = GetParam();
    PictureFiles files;
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(files.Write(c.bytes())));
    EXPECT_EQ(pic.PictureSize(), c.size);
    pic.SetLoopLimit(-1);
    FrameLog log(pic);
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return !log.Playing(); })) << "done after its one frame";
    Idle(150);
    EXPECT_EQ(ShownAt(pic, 2, 1), c.inside);
    EXPECT_EQ(log.frames, std::vector<int>{0}) << "one frame, shown once, never played again";
}

INSTANTIATE_TEST_SUITE_P(Pictures, AnimatedPictureStill,
                         ::testing::Values(StillCase{"Png",
                                                     [] {
                                                         QImage image(7, 9, QImage::Format_RGB32);
                                                         image.fill(kGreen);
                                                         return Png(image);
                                                     },
                                                     QSize(7, 9), kGreen},
                                           StillCase{"OneFrameGif",
                                                     [] {
                                                         GifBytes g;
                                                         g.Header(5, 3).Control(10, 0).Image(0, 0, 5, 3, 2).Trailer();
                                                         return g.ToByteArray();
                                                     },
                                                     QSize(5, 3), kBlue}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the control refuses to load: nothing is shown and nothing plays.
TEST(AnimatedPicture, RefusesWhatItCannotShow) {
    GifBytes whole;
    whole.Header(6, 4).Control(5, 1).Image(0, 0, 6, 4, 0).Control(5, 1).Image(0, 0, 6, 4, 1).Trailer();
    const QByteArray gif = whole.ToByteArray();
    GifBytes huge;  // a logical screen too large to decode
    huge.Header(65535, 65535).Control(5, 0).Image(0, 0, 1, 1, 0).Trailer();

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a picture", QByteArray("not a picture at all")},
        {"empty", QByteArray()},
        {"header only", QByteArray("GIF89a")},
        {"cut in the screen descriptor", gif.left(9)},
        {"cut in the colour table", gif.left(16)},
        {"cut before the first image", gif.left(13 + 12 + 8)},
        {"huge screen", huge.ToByteArray()},
    };
    PictureFiles files;
    for (const auto& c : cases) {
        AnimatedPicture pic;
        EXPECT_FALSE(pic.Load(files.Write(c.bytes))) << c.name;
        EXPECT_TRUE(pic.PictureSize().isEmpty()) << c.name;
        EXPECT_EQ(pic.findChild<QMovie*>(), nullptr) << c.name;
        pic.SetBkColor(QColor(kBackground));
        pic.Draw();  // nothing loaded: nothing happens
        pic.resize(4, 4);
        EXPECT_EQ(QColor(ShownAt(pic, 1, 1)), pic.palette().color(QPalette::Button)) << c.name;
    }
    AnimatedPicture pic;
    EXPECT_FALSE(pic.Load(QStringLiteral(":/kalmo/missing.gif")));
    EXPECT_FALSE(pic.Load(QDir::temp().filePath(QStringLiteral("kalmo-no-such-picture.gif"))));

    // A refused load leaves nothing of the picture before it.
    PictureFiles more;
    ASSERT_TRUE(pic.Load(more.Write(gif)));
    EXPECT_FALSE(pic.Load(more.Write(gif.left(9))));
    EXPECT_EQ(pic.findChild<QMovie*>(), nullptr);
}

// A frame smaller than the picture, blue at (2, 1) to (3, 2); the rest of the
// picture is transparent.
TEST(AnimatedPicture, TransparentPartsShowTheBackground) {
    GifBytes g;
    g.Header(6, 4).Control(5, 1, kTransparent).Image(2, 1, 2, 2, 2).Trailer();
    PictureFiles files;
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(files.Write(g.ToByteArray())));
    EXPECT_EQ(QColor(ShownAt(pic, 0, 0)), pic.palette().color(QPalette::Button)) << "loaded: the button face";
    pic.SetBkColor(QColor(kBackground));
    EXPECT_EQ(ShownAt(pic, 2, 1), kBackground) << "nothing of the art before it is drawn";
    pic.Draw();
    EXPECT_EQ(ShownAt(pic, 2, 1), kBlue);
    EXPECT_EQ(ShownAt(pic, 3, 2), kBlue);
    EXPECT_EQ(ShownAt(pic, 0, 0), kBackground);
    EXPECT_EQ(ShownAt(pic, 5, 3), kBackground);
    EXPECT_EQ(ShownAt(pic, 4, 1), kBackground);
}

// How many passes are played, whatever the file says, and which frame is
// held after them.
struct PassesCase {
    const char* name;
    bool fileLoops;
    int limit;
    int passes;
};

class AnimatedPicturePasses : public ::testing::TestWithParam<PassesCase> {};

TEST_P(AnimatedPicturePasses, ThenTheLastFrameIsHeld) {
    const PassesCase& c = GetParam();
    PictureFiles files;
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(files.Write(TwoFrames(2, c.fileLoops))));
    pic.SetLoopLimit(c.limit);
    FrameLog log(pic);
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return !log.Playing(); }));
    Idle(150);  // several frame delays: nothing more is shown
    EXPECT_EQ(log.Passes(), c.passes);
    EXPECT_EQ(log.frames.size(), static_cast<std::size_t>(2 * c.passes));
    EXPECT_EQ(ShownAt(pic, 3, 2), kGreen);
}

INSTANTIATE_TEST_SUITE_P(Limits, AnimatedPicturePasses,
                         ::testing::Values(PassesCase{"OnceFileOnce", false, 0, 1},
                                           PassesCase{"OnceFileForEver", true, 0, 1},
                                           PassesCase{"ThreeFileOnce", false, 2, 3},
                                           PassesCase{"ThreeFileForEver", true, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnimatedPicture, NoLimitKeepsPlaying) {
    for (const bool fileLoops : {false, true}) {
        PictureFiles files;
        AnimatedPicture pic;
        ASSERT_TRUE(pic.Load(files.Write(TwoFrames(2, fileLoops))));
        FrameLog log(pic);
        pic.Draw();
        EXPECT_TRUE(WaitFor([&] { return log.Passes() >= 4; })) << fileLoops;
        EXPECT_TRUE(log.Playing()) << fileLoops;
    }
}

// A file damaged in its third frame plays the two frames before the damage.
TEST(AnimatedPicture, DamagedFilePlaysTheFramesBeforeTheDamage) {
    GifBytes g;
    g.Header(6, 4).Control(2, 1).Image(0, 0, 6, 4, 0).Control(2, 1).Image(0, 0, 6, 4, 1).Control(2, 1);
    QByteArray bytes = g.ToByteArray();
    bytes.append("\x2C\x00\x00", 3);  // an image descriptor cut short
    PictureFiles files;
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(files.Write(bytes)));
    pic.SetLoopLimit(1);
    FrameLog log(pic);
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return !log.Playing(); }));
    Idle(100);
    EXPECT_EQ(log.frames, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(ShownAt(pic, 0, 0), kGreen);
}

// Each frame stays for the delay the file gives it.
TEST(AnimatedPicture, FramesKeepTheirDelays) {
    GifBytes g;
    g.Header(6, 4).Control(5, 1).Image(0, 0, 6, 4, 0).Control(40, 1).Image(0, 0, 6, 4, 1).Control(5, 1);
    g.Image(0, 0, 6, 4, 2).Trailer();
    PictureFiles files;
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(files.Write(g.ToByteArray())));
    pic.SetLoopLimit(0);
    FrameLog log(pic);
    std::vector<qint64> at;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(log.movie.data(), &QMovie::frameChanged, &log.context,
                     [&](int) { at.push_back(clock.elapsed()); });
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return at.size() >= 3; }));
    // Qt's timers may fire up to 5 % early.
    EXPECT_GE(at[1] - at[0], 45);
    EXPECT_GE(at[2] - at[1], 375);
}

// What the picture shows while the last frame is held, after each disposal
// method of the frame before it.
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
        .Control(2, 1, kTransparent)
        .Image(0, 0, 8, 8, 0)  // red everywhere
        .Control(2, c.disposal, kTransparent)
        .Image(0, 0, 4, 4, 1)  // green corner
        .Control(2, 1, kTransparent)
        .Image(6, 6, 2, 2, 2)  // blue far corner, held
        .Trailer();
    PictureFiles files;
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(files.Write(g.ToByteArray())));
    pic.SetBkColor(QColor(kBackground));
    pic.SetLoopLimit(0);
    FrameLog log(pic);
    pic.Draw();
    ASSERT_TRUE(WaitFor([&] { return log.frames.size() >= 3 && !log.Playing(); }));
    const QImage shown = pic.grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), c.corner);
    EXPECT_EQ(shown.pixel(5, 5), kRed) << "outside every later frame";
    EXPECT_EQ(shown.pixel(7, 7), kBlue);
}

INSTANTIATE_TEST_SUITE_P(Methods, AnimatedPictureDisposal,
                         ::testing::Values(DisposalCase{"Keep", 1, kGreen}, DisposalCase{"Unspecified", 0, kGreen},
                                           DisposalCase{"Background", 2, kBackground},
                                           DisposalCase{"Previous", 3, kRed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnimatedPicture, StopKeepsTheFrameOnShowAndDrawPlaysAgain) {
    PictureFiles files;
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(files.Write(TwoFrames(3000))));  // 30 s a frame
    FrameLog log(pic);
    pic.Draw();
    ASSERT_TRUE(log.Playing());
    EXPECT_EQ(ShownAt(pic, 0, 0), kRed);
    ASSERT_TRUE(log.movie->jumpToNextFrame());
    EXPECT_EQ(ShownAt(pic, 0, 0), kGreen);

    pic.Stop();
    EXPECT_FALSE(log.Playing());
    Idle(50);
    EXPECT_EQ(ShownAt(pic, 0, 0), kGreen) << "stopping keeps what is shown";

    pic.Draw();
    EXPECT_TRUE(log.Playing());
    EXPECT_EQ(ShownAt(pic, 0, 0), kRed) << "drawing again starts from the first frame";
}

int ThreadsOfThisProcess() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task"), {}, QDir::NoSort, QDir::Dirs | QDir::NoDotAndDotDot).count());
}

// The emblem plays on the GUI thread: no thread is started for it, and a
// control destroyed while playing leaves nothing behind that could still
// reach it.
TEST(AnimatedPicture, DestroyedWhilePlaying) {
    {
        AnimatedPicture warmUp;  // Qt's own one-time start-up, out of the count
        ASSERT_TRUE(warmUp.Load(QStringLiteral(":/kalmo/emblem.gif")));
        warmUp.show();
        warmUp.Draw();
        Idle(50);
    }
    const int threads = ThreadsOfThisProcess();
    auto pic = std::make_unique<AnimatedPicture>();
    ASSERT_TRUE(pic->Load(QStringLiteral(":/kalmo/emblem.gif")));
    pic->SetLoopLimit(-1);
    pic->show();
    FrameLog log(*pic);
    pic->Draw();
    ASSERT_TRUE(WaitFor([&] { return log.frames.size() >= 3; }));
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
    pic.reset();
    EXPECT_TRUE(log.movie.isNull()) << "the movie goes with the control";
    Idle(300);
}

}  // namespace
}  // namespace kalmo
