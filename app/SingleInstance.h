// One running window per user. A start first asks the window listening on
// the user's socket (platform/InstancePlace.h) to come forward; only when
// none answers does it listen there itself and open its window. A socket
// left behind by a run that crashed answers nobody and is taken over.
//
// A start whose key folder or seed folder differs from the running
// window's is refused rather than shown the running window's keys
// (platform/InstanceMessage.h, ShowRequestAgrees).
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "platform/Home.h"

namespace kalmo {

enum class InstanceStart {
    Own,               // no window runs: open one (listening when a socket could be made)
    Shown,             // the running window came forward: end with status 0
    KeyFolderDiffers,  // the running window uses other folders: end with status 1
};

// How long a start waits for the running window's answer.
inline constexpr int kInstanceAnswerMs = 3000;

// The listening end: answers each start, and asks the window to come
// forward (ShowAsked) when the start's folders agree with `running`.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(HomeDirectories running, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on path, first removing a socket nobody answers on. False when
    // it cannot listen.
    bool Listen(const QString& path);
    bool Listening() const { return server.isListening(); }

signals:
    void ShowAsked();

private:
    void OnConnection();

    HomeDirectories running;
    QLocalServer server;
};

// Asks the window listening on path to come forward for a start with home.
// Own when nothing answers there (no socket, a stale one, a mute one).
InstanceStart HandOverToRunning(const QString& path, const HomeDirectories& home, int answerMs = kInstanceAnswerMs);

// The whole decision of a start: hands over to a running window, or listens
// through `server` and returns Own. A lock file beside the socket keeps two
// starts at the same moment from both listening. An empty path: Own, not
// listening.
InstanceStart StartOrHandOver(const QString& path, const HomeDirectories& home, InstanceServer& server);

}  // namespace kalmo
