// Measures the window against a large text: how long the window's thread
// is held at most (the longest gap between two beats of a 10 ms timer), how
// long the command takes, and the process's peak memory. Not run by the
// test suite; the figures go into notes.
//
//   kalmo_window_measure paste FILE     the file's text pasted into the box
//   kalmo_window_measure decrypt FILE   the file (an armoured block) pasted,
//                                     then decrypted with alice's key
//   kalmo_window_measure encrypt FILE   the file's text pasted, then
//                                     encrypted to alice
// Key files are taken from KALMO_TEST_KEYS (tests/data/keys/).
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/MainDialog.h"
#include "dialogs/RecipientDialog.h"

namespace {

long PeakKib() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    if (status != nullptr) std::fclose(status);
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(kalmo);
    if (argc != 3 || std::getenv("KALMO_TEST_KEYS") == nullptr) {
        std::fprintf(stderr, "usage: KALMO_TEST_KEYS=DIR kalmo_window_measure paste|decrypt|encrypt FILE\n");
        return 2;
    }
    const std::string mode = argv[1];
    QTemporaryDir dir;
    const std::string keys = std::getenv("KALMO_TEST_KEYS");
    for (const char* name : {"alice@example.com#.privrsa", "alice@example.com#.pubrsa"}) {
        const std::string copy = dir.path().toStdString() + "/" + name;
        std::filesystem::copy_file(keys + "/" + name, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    kalmo::MainDialog window(nullptr, dir.path().toStdString());
    window.GetKeychain().SetPassphrasePrompt(
        [](const std::string&) { return std::optional<std::string>("alice secret"); });
    window.OnTimer();
    window.OnTimer();
    window.show();

    // Answers what the window asks: alice as the recipient, OK to messages.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::printf("message: %s\n", box->text().toUtf8().constData());
            box->accept();
        } else if (auto* recipients = qobject_cast<kalmo::RecipientDialog*>(modal)) {
            recipients->SetTicked("alice@example.com", true);
            recipients->accept();
        }
    });
    answer.start(50);

    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    file.close();
    std::printf("start: peak %ld KiB\n", PeakKib());

    QElapsedTimer beatClock;
    qint64 longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, beatClock.restart()); });
    const auto measure = [&](const char* what, auto&& command) {
        QApplication::processEvents();
        longest = 0;
        beatClock.start();
        beat.start(10);
        QElapsedTimer clock;
        clock.start();
        command();
        const qint64 took = clock.elapsed();
        longest = std::max(longest, beatClock.elapsed());
        beat.stop();
        std::printf("%s: %lld ms, window held at most %lld ms, box %lld characters, peak %ld KiB\n", what,
                    static_cast<long long>(took), static_cast<long long>(longest),
                    static_cast<long long>(window.TextBox()->document()->characterCount()), PeakKib());
    };
    measure("paste", [&] { window.OnPaste(); });
    if (mode == "decrypt") measure("decrypt", [&] { window.OnDecrypt(); });
    if (mode == "encrypt") measure("encrypt", [&] { window.OnEncrypt(); });
    return 0;
}
