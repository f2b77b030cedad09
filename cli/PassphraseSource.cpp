#include "cli/PassphraseSource.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "cli/CliTexts.h"
#include "platform/Platform.h"

namespace kalmo::cli {
namespace {

// A signal while echo is off must not leave the terminal blind: the handler
// puts the saved mode back before the default action runs.
int gTty = -1;
termios gSaved{};

extern "C" void RestoreEchoAndReraise(int sig) {
    if (gTty >= 0) tcsetattr(gTty, TCSAFLUSH, &gSaved);
    signal(sig, SIG_DFL);
    raise(sig);
}

class QuietTerminal {
public:
    explicit QuietTerminal(int fd) : fd(fd) {
        if (tcgetattr(fd, &gSaved) != 0) return;
        gTty = fd;
        struct sigaction sa {};
        sa.sa_handler = RestoreEchoAndReraise;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
        sigaction(SIGHUP, &sa, &oldHup);
        termios quiet = gSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~QuietTerminal() {
        if (gTty < 0) return;
        tcsetattr(fd, TCSAFLUSH, &gSaved);
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
        gTty = -1;
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

private:
    int fd;
    struct sigaction oldInt {
    }, oldTerm{}, oldHup{};
};

}  // namespace

PassphraseSource::~PassphraseSource() {
    if (filePassphrase) SecureWipe(*filePassphrase);
}

bool PassphraseSource::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    line.reserve(4096);
    std::getline(in, line);
    if (in.bad()) {
        SecureWipe(line);
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    filePassphrase = std::move(line);
    return true;
}

std::optional<std::string> PassphraseSource::Ask(const std::string& keyText) {
    const int count = ++asked[keyText];
    if (filePassphrase) {
        // A second ask means the file's passphrase was wrong for this key.
        if (count > 1) return std::nullopt;
        return *filePassphrase;
    }
    if (count > kTerminalTries) return std::nullopt;
    std::optional<std::string> answer = AskTerminal(keyText);
    // Without a terminal an empty passphrase is tried once: it opens a key
    // that is not encrypted and never one that is.
    if (!answer && !terminalSeen && count == 1) return std::string();
    return answer;
}

std::optional<std::string> PassphraseSource::AskTerminal(const std::string& keyText) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    terminalSeen = true;
    std::optional<std::string> answer;
    {
        const std::string prompt = [&] {
            char buf[512];
            std::snprintf(buf, sizeof buf, kPassphrasePrompt, keyText.c_str());
            return std::string(buf);
        }();
        if (write(fd, prompt.data(), prompt.size()) < 0) {
            close(fd);
            return std::nullopt;
        }
        QuietTerminal quiet(fd);
        std::string line;
        line.reserve(1024);
        char c = 0;
        bool gotLine = false;
        while (true) {
            const ssize_t n = read(fd, &c, 1);
            if (n <= 0) break;  // end of input: cancel
            if (c == '\n') {
                gotLine = true;
                break;
            }
            if (line.size() + 1 < line.capacity()) line.push_back(c);
        }
        c = 0;
        if (gotLine) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            answer = line;
        }
        SecureWipe(line);
    }
    close(fd);
    return answer;
}

}  // namespace kalmo::cli
