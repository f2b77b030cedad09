// GoogleTest main for tests that need a QApplication. The offscreen platform
// is chosen here, not only by ctest's environment, because test discovery
// runs the binary outside ctest.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings the window writes (its size and place) go to a directory of
    // the run's own, never to the user's.
    QTemporaryDir config;
    if (config.isValid()) setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    // The pictures and the help page live in a static library, so nothing
    // registers them unless the program asks for it.
    Q_INIT_RESOURCE(kalmo);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
