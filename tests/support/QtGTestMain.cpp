// GoogleTest main for tests that need a QApplication. The offscreen platform
// is chosen here, not only by ctest's environment, because test discovery
// runs the binary outside ctest.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // The pictures and the help page live in a static library, so nothing
    // registers them unless the program asks for it.
    Q_INIT_RESOURCE(kalmo);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
