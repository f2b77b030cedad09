#include "app/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace kalmo {

namespace {

// A signal handler may do almost nothing: it writes one byte into a socket
// pair, and the event loop reads it and quits.
int g_signalSockets[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalSockets[0], &byte, 1);
}

}  // namespace

bool QuitOnTerminationSignals() {
    if (g_signalSockets[0] >= 0) return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0) return false;
    ::fcntl(g_signalSockets[0], F_SETFL, O_NONBLOCK);

    auto* notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalSockets[1], &byte, 1);
        // exit(), not quit(): the program runs no application loop of its
        // own, only the main window's modal one, and exit() ends every loop
        // (a passphrase dialog's included) and any that would start later.
        // The main window is then destroyed and saves the generator's state.
        QCoreApplication::exit(0);
    });

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return true;
}

}  // namespace kalmo
