// One running window per user: a start hands over to the window that
// listens, a socket left by a crash is taken over, a start with other
// folders is refused, and two real starts of the program.
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "GuiSupport.h"
#include "app/SingleInstance.h"
#include "platform/InstanceMessage.h"

namespace kalmo::test {
namespace {

// Makes the sub folder in the scratch directory and hands HomeIn its path with a trailing slash;
// two different subs give two homes that the server treats as disagreeing folders.
HomeDirectories HomeAt(const QTemporaryDir& dir, const QString& sub) {
    QDir(dir.path()).mkpath(sub);
    return HomeIn(dir.path().toStdString() + "/" + sub.toStdString() + "/");
}

// What a start on another thread hears, while this one runs the server.
InstanceStart HandOverFromAnotherThread(const QString& path, const HomeDirectories& home) {
    // The server lives on this thread, so the hand-over runs on another; polling the future with a
    // zero wait lets WaitUntil keep this thread going until the answer is ready.
    auto answer = std::async(std::launch::async, [&] { return HandOverToRunning(path, home); });
    EXPECT_TRUE(WaitUntil([&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    return answer.get();
}

// A socket file that nobody listens on, as a crashed run leaves it.
void LeaveStaleSocket(const QString& path) {
    // Binding without listen and then closing leaves the socket file on disk with nobody accepting
    // on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // The path is copied without its terminator; the zero-initialised address supplies one as long
    // as the path is shorter than sun_path.
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

// The first StartOrHandOver finds no listener and takes the socket itself (Own). A start with the
// same home gets Shown and raises ShowAsked once. A start with another home gets KeyFolderDiffers
// and must raise nothing.
TEST(SingleInstance, AStartHandsOverOnlyWhenItsFoldersAgree) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/s.socket");
    const HomeDirectories home = HomeAt(dir, QStringLiteral("home"));
    InstanceServer server(home);
    int asked = 0;
    QObject::connect(&server, &InstanceServer::ShowAsked, [&] { ++asked; });

    EXPECT_EQ(StartOrHandOver(path, home, server), InstanceStart::Own);
    ASSERT_TRUE(server.Listening());
    EXPECT_EQ(HandOverFromAnotherThread(path, home), InstanceStart::Shown);
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; }));
    EXPECT_EQ(HandOverFromAnotherThread(path, HomeAt(dir, QStringLiteral("other"))), InstanceStart::KeyFolderDiffers);
    // Gives a late ShowAsked 50 ms of events to arrive before checking that it never came.
    RunEventsFor(50);
    EXPECT_EQ(asked, 1);
}

TEST(SingleInstance, AStaleSocketIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/s.socket");
    LeaveStaleSocket(path);
    const HomeDirectories home = HomeAt(dir, QStringLiteral("home"));
    // Against the stale file, a hand-over reports Own instead of failing, and the server can then
    // listen on the same path.
    EXPECT_EQ(HandOverToRunning(path, home), InstanceStart::Own);
    InstanceServer server(home);
    EXPECT_EQ(StartOrHandOver(path, home, server), InstanceStart::Own);
    ASSERT_TRUE(server.Listening());
    EXPECT_EQ(HandOverFromAnotherThread(path, home), InstanceStart::Shown);
}

// A second server cannot Listen on a path that a live server holds, and a start still reaches the
// first.
TEST(SingleInstance, ALiveWindowsSocketIsNeverTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/s.socket");
    const HomeDirectories home = HomeAt(dir, QStringLiteral("home"));
    InstanceServer first(home);
    ASSERT_TRUE(first.Listen(path));
    InstanceServer second(home);
    EXPECT_FALSE(second.Listen(path));
    EXPECT_EQ(HandOverFromAnotherThread(path, home), InstanceStart::Shown);
}

// A sender that says something else than a Show gets no answer and no
// window; the server goes on answering the next start.
TEST(SingleInstance, AHostileSenderGetsNothing) {
    // Three senders: an HTTP request, a well-formed message of kind Shown (an answer, not a
    // request), and 64 KiB of junk. The server must close each one without writing a byte or
    // raising ShowAsked.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/s.socket");
    const HomeDirectories home = HomeAt(dir, QStringLiteral("home"));
    InstanceServer server(home);
    int asked = 0;
    QObject::connect(&server, &InstanceServer::ShowAsked, [&] { ++asked; });
    ASSERT_TRUE(server.Listen(path));
    const std::string shown = EncodeInstanceMessage({InstanceMessageKind::Shown, {}});
    for (const QByteArray& bytes : {QByteArray("GET / HTTP/1.0\r\n\r\n"),
                                    QByteArray(shown.data(), qsizetype(shown.size())), QByteArray(64 * 1024, 'K')}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(bytes);
        ASSERT_TRUE(WaitUntil([&] {
            // The short wait lets the socket notice that the server has closed it; the loop ends
            // once the socket is unconnected.
            socket.waitForReadyRead(1);
            return socket.state() == QLocalSocket::UnconnectedState;
        }));
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(HandOverFromAnotherThread(path, home), InstanceStart::Shown);
}

// BringForward must both show the window and lift it out of the minimised state; hide() afterwards
// keeps it from outliving the test.
TEST(SingleInstance, BringForwardRestoresAMinimisedWindow) {
    ProgramDir dir;
    MainDialog window(nullptr, dir.Path());
    window.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return window.isMinimized(); }));
    window.BringForward();
    EXPECT_TRUE(WaitUntil([&] { return window.isVisible() && !window.isMinimized(); }));
    window.hide();
}

// The program itself, started twice on one scratch runtime directory.
class TwoStarts : public ::testing::Test {
protected:
    // The runtime folder is owner-only, as the XDG base directory rules ask of a runtime
    // directory.
    void SetUp() override {
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(scratch.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("home")));
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("other")));
        environment = QProcessEnvironment::systemEnvironment();
        // Offscreen means no display is needed; the XDG and KALMO_HOME values keep the socket,
        // settings and keys inside the scratch folder.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path() + QStringLiteral("/run"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("KALMO_HOME"), scratch.path() + QStringLiteral("/home"));
        first.setProcessEnvironment(environment);
    }
    void TearDown() override {
        // Ends the first run politely, and kills it if it is still running after 10 s.
        first.terminate();
        if (!first.waitForFinished(10000)) first.kill();
    }

    // A later start with these arguments: its status and standard error.
    std::pair<int, QByteArray> StartAgain(const QStringList& arguments) {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(KALMO_WINDOW_PROGRAM), arguments);
        // A start that hands over should end on its own; after 10 s it is killed and reported as
        // status -1.
        if (!second.waitForFinished(10000)) {
            second.kill();
            second.waitForFinished();
            return {-1, QByteArray("did not end")};
        }
        return {second.exitCode(), second.readAllStandardError()};
    }

    QTemporaryDir scratch;
    QProcessEnvironment environment;
    QProcess first;
};

TEST_F(TwoStarts, TheSecondHandsOverAndEndsAndOneWithOtherKeysIsRefused) {
    first.start(QStringLiteral(KALMO_WINDOW_PROGRAM), QStringList());
    ASSERT_TRUE(first.waitForStarted());
    // The program's socket is expected in XDG_RUNTIME_DIR; its file appearing (within 20 s) marks
    // the first run as listening.
    const QString socket = scratch.path() + QStringLiteral("/run/kalmoclipboard.socket");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(socket); }, 20000));

    const auto same = StartAgain({});
    EXPECT_EQ(same.first, 0) << same.second.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Another key folder ends the start with status 1 and exactly the "running with other folders"
    // text on standard error.
    const auto other = StartAgain({QStringLiteral("--keydir"), scratch.path() + QStringLiteral("/other")});
    EXPECT_EQ(other.first, 1);
    EXPECT_EQ(other.second.toStdString(), kMsgRunningWithOtherFolders);

    // Killed, the first leaves its socket behind; the next start takes it
    // over and a later one hands over to that.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(socket));
    first.start(QStringLiteral(KALMO_WINDOW_PROGRAM), QStringList());
    ASSERT_TRUE(first.waitForStarted());
    const HomeDirectories home = HomeIn(scratch.path().toStdString() + "/home/");
    // The restarted run must take over the stale socket; retrying until a hand-over is Shown waits
    // for it to start listening.
    ASSERT_TRUE(WaitUntil([&] { return HandOverToRunning(socket, home) == InstanceStart::Shown; }, 20000));
    EXPECT_EQ(StartAgain({}).first, 0);
}

}  // namespace
}  // namespace kalmo::test
