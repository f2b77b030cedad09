// Starts the window the way kalmoclipboard does (its own command line, then
// the home rule), lets it load its key folder, answering every passphrase
// with the first argument, and prints what it loaded, one line each:
//   private ADDRESS, public ADDRESS, then "status " and the status text.
// Closing it writes the seed file, as closing the window does. The
// installed-copy test runs it from the installed bin directory as an
// ordinary user.
#include <QApplication>
#include <QLabel>

#include <cstdio>
#include <optional>
#include <string>

#include "app/MainDialog.h"
#include "app/WindowArguments.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(kalmo);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: kalmo_window_probe PASSPHRASE\n");
        return 2;
    }
    const std::string passphrase = arguments[1].toStdString();
    const kalmo::WindowStart start = kalmo::ParseWindowArguments({arguments[0]});
    if (start.exitStatus >= 0) return 3;

    kalmo::MainDialog window(nullptr, start.home);
    window.GetKeychain().SetPassphrasePrompt(
        [&passphrase](const std::string&) { return std::optional<std::string>(passphrase); });
    // The first tick only re-arms the timer; the second loads the keys.
    for (int i = 0; i < 2 && !window.DiscoveryStarted(); ++i) window.OnTimer();
    for (const std::string& address : window.PrivateKeyAddresses()) std::printf("private %s\n", address.c_str());
    for (const std::string& address : window.PublicKeyAddresses()) std::printf("public %s\n", address.c_str());
    std::printf("status %s\n", window.StatusText()->text().toUtf8().constData());
    window.done(0);
    return 0;
}
