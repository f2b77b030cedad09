/*
 * Lets a start either hand over to a window already listening on a local socket or become that
 * listening window itself. StartOrHandOver holds a lock file beside the socket, asks the running
 * window through HandOverToRunning, and calls InstanceServer::Listen only when nothing answered
 * and the lock was taken. Both ends exchange InstanceMessage frames read by ReadSome. The server
 * answers one Show request per connection and then closes it.
 */
#include "app/SingleInstance.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>

#include "platform/InstanceMessage.h"

namespace kalmo {

namespace {

// How long a connection may take to say what it wants.
constexpr int kRequestMs = 2000;
// How long a start waits for the lock file before it goes on without it.
constexpr int kLockMs = 5000;

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Reads into `buffer` what the socket has, never past the largest message;
// the parse of all that has come.
InstanceParse ReadSome(QLocalSocket& socket, std::string& buffer, InstanceMessage& message) {
    // Asks for at most one byte past the largest message in total: with a maximum of 100 and 40
    // bytes held, up to 61 more are read.
    const qint64 room = static_cast<qint64>(kInstanceMessageMaxSize + 1 - buffer.size());
    const QByteArray got = socket.read(room);
    buffer.append(got.constData(), static_cast<std::size_t>(got.size()));
    InstanceParsed parsed = ParseInstanceMessage(buffer);
    message = std::move(parsed.message);
    return parsed.result;
}

}  // namespace

InstanceServer::InstanceServer(HomeDirectories running_, QObject* parent)
    : QObject(parent), running(std::move(running_)) {
    // Only the same user may connect to the socket.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, &InstanceServer::OnConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const QString& path) {
    if (path.isEmpty()) return false;
    // With an access option Qt listens by renaming a new socket over the
    // path, which would silently take a live window's: look first.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) return false;
    (void)QLocalServer::removeServer(path);
    return server.listen(path);
}

void InstanceServer::OnConnection() {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        // The socket is parented to the server and deleted once it disconnects. A client that has
        // not finished within kRequestMs is aborted.
        socket->setParent(this);
        auto buffer = std::make_shared<std::string>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            InstanceMessage request;
            const InstanceParse parsed = ReadSome(*socket, *buffer, request);
            // A partial request waits for the next readyRead. Anything other than a complete Show
            // is dropped without an answer.
            if (parsed == InstanceParse::NeedMore) return;
            if (parsed != InstanceParse::Complete || request.kind != InstanceMessageKind::Show) {
                socket->abort();
                return;
            }
            const bool agrees = ShowRequestAgrees(running, request);
            const InstanceMessage answer{agrees ? InstanceMessageKind::Shown : InstanceMessageKind::KeyFolderDiffers,
                                         {}};
            socket->write(Bytes(EncodeInstanceMessage(answer)));
            socket->disconnectFromServer();
            // The answer is written before the window is asked to come forward.
            if (agrees) emit ShowAsked();
        });
    }
}

InstanceStart HandOverToRunning(const QString& path, const HomeDirectories& home, int answerMs) {
    if (path.isEmpty()) return InstanceStart::Own;
    QLocalSocket socket;
    socket.connectToServer(path);
    // The deadline starts before connecting, so connecting and reading share answerMs: if
    // connecting took 1000 of 3000 ms, reading gets about 2000.
    const QDeadlineTimer deadline(answerMs);
    if (!socket.waitForConnected(answerMs)) return InstanceStart::Own;
    socket.write(Bytes(EncodeInstanceMessage(ShowRequestFor(home))));
    std::string buffer;
    InstanceMessage answer;
    InstanceParse parsed = InstanceParse::NeedMore;
    while (parsed == InstanceParse::NeedMore && !deadline.hasExpired()) {
        // Waits only when nothing is buffered. A timeout or closed socket leaves NeedMore, which
        // ends as Own.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        parsed = ReadSome(socket, buffer, answer);
    }
    if (parsed != InstanceParse::Complete) return InstanceStart::Own;
    if (answer.kind == InstanceMessageKind::Shown) return InstanceStart::Shown;
    if (answer.kind == InstanceMessageKind::KeyFolderDiffers) return InstanceStart::KeyFolderDiffers;
    // Any other complete answer also counts as Own.
    return InstanceStart::Own;
}

InstanceStart StartOrHandOver(const QString& path, const HomeDirectories& home, InstanceServer& server) {
    if (path.isEmpty()) return InstanceStart::Own;
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock not taken within kLockMs still asks the running window but never listens. The lock is
    // released only when this function returns, after Listen, so a start waiting on it then finds
    // a listening window.
    const bool locked = lock.tryLock(kLockMs);
    const InstanceStart start = HandOverToRunning(path, home);
    if (start == InstanceStart::Own && locked) (void)server.Listen(path);
    return start;
}

}  // namespace kalmo
