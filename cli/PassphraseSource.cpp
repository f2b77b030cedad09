#include "cli/PassphraseSource.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "cli/CliTexts.h"
#include "cli/OutputFile.h"
#include "cli/Report.h"
#include "cli/TerminalText.h"
#include "keys/PassphraseLimit.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"
#include "platform/Process.h"

namespace kalmo::cli {
namespace {

// Room for the longest passphrase and the CR of a CR LF line end.
constexpr std::size_t kLineCapacity = kMaxPassphraseBytes + 1;

// ------------------------------------------------------------------------
// The terminal with echo and line editing off.

// A signal while echo is off must not leave the terminal blind: the handler
// puts the saved mode back before the default action runs.
int gTty = -1;
termios gSaved{};
constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) sigaction(kRestoringSignals[i], &sa, &old[i]);
        termios quiet = gSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        // TCSAFLUSH: nothing typed before the prompt counts.
        tcsetattr(fd, TCSAFLUSH, &quiet);
        erase = gSaved.c_cc[VERASE];
        kill = gSaved.c_cc[VKILL];
        eof = gSaved.c_cc[VEOF];
    }
    ~QuietTerminal() {
        if (gTty < 0) return;
        tcsetattr(fd, TCSAFLUSH, &gSaved);
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
            sigaction(kRestoringSignals[i], &old[i], nullptr);
        gTty = -1;
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    cc_t erase = 0x7F, kill = 0x15, eof = 0x04;

private:
    int fd;
    struct sigaction old[std::size(kRestoringSignals)]{};
};

// ------------------------------------------------------------------------
// Reading a line

enum class LineEnd { Line, TooLong, Failed, Cancelled };

// Drops the CR of a CR LF end, and tells a line longer than a passphrase.
LineEnd Finished(SecretText& line, bool overflow) {
    if (!overflow && line.View().ends_with('\r')) line.PopBack();
    if (overflow || line.Size() > kMaxPassphraseBytes) {
        line.Clear();
        return LineEnd::TooLong;
    }
    return LineEnd::Line;
}

// The first line of fd, a byte at a time so that nothing after it is taken
// from a pipe or descriptor that others read on.
LineEnd ReadFirstLine(int fd, SecretText& line) {
    char c = 0;
    bool overflow = false;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LineEnd::Failed;
        if (n == 0 || c == '\n') break;
        if (!line.Append({&c, 1})) {
            overflow = true;
            break;
        }
    }
    c = 0;
    return Finished(line, overflow);
}

// A line typed on the quiet terminal, with the usual editing keys. A line
// too long is read to its end before it is refused, so that its rest is not
// taken for the next try.
LineEnd ReadTypedLine(int fd, const QuietTerminal& keys, SecretText& line) {
    char c = 0;
    bool overflow = false;
    LineEnd end = LineEnd::Line;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            end = LineEnd::Cancelled;  // the terminal hung up
            break;
        }
        const auto u = static_cast<cc_t>(c);
        if (c == '\n' || c == '\r') break;
        if (u == keys.eof && line.Empty() && !overflow) {
            end = LineEnd::Cancelled;
            break;
        }
        if (u == keys.erase || c == '\b') {
            if (!overflow) line.PopBack();
        } else if (u == keys.kill) {
            line.Clear();
            overflow = false;
        } else if (!overflow && !line.Append({&c, 1})) {
            overflow = true;
            line.Clear();
        }
    }
    c = 0;
    if (end != LineEnd::Line) {
        line.Clear();
        return end;
    }
    return Finished(line, overflow);
}

std::string TooLongReason(const std::string& source) {
    return kPassphraseTooLongStart + source + kPassphraseTooLongEnd + std::to_string(kMaxPassphraseBytes) +
           kPassphraseTooLongUnit;
}

// A line on the terminal, where the prompt is: standard error may go to a
// file that nobody watches while the passphrase is typed.
void TellTerminal(const std::string& text) {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    int error = 0;
    (void)WriteAll(fd, ReportText(text), error);
    ::close(fd);
}

}  // namespace

PassphraseSource::PassphraseSource() : typed(kLineCapacity) {}

PassphraseSource::~PassphraseSource() = default;

bool PassphraseSource::LoadFile(const std::string& path, std::string& reason) {
    const bool standard = path == kStandardStream;
    int fd = -1;
    if (standard) {
        fd = StandardDescriptorWasClosed(STDIN_FILENO) ? (errno = EBADF, -1) : STDIN_FILENO;
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    const std::string name = standard ? std::string(kStandardInputName) : path;
    if (fd < 0) {
        reason = kCannotReadPassphraseFile + name + ": " + std::strerror(errno);
        return false;
    }
    auto line = std::make_unique<SecretText>(kLineCapacity);
    const LineEnd end = ReadFirstLine(fd, *line);
    const int error = errno;
    if (!standard) ::close(fd);
    if (end == LineEnd::Failed) reason = kCannotReadPassphraseFile + name + ": " + std::strerror(error);
    if (end == LineEnd::TooLong) reason = TooLongReason(name);
    if (end != LineEnd::Line) return false;
    given = std::move(line);
    return true;
}

bool PassphraseSource::LoadDescriptor(int fd, std::string& reason) {
    const std::string name = kDescriptorName + std::to_string(fd);
    auto line = std::make_unique<SecretText>(kLineCapacity);
    const LineEnd end = ReadFirstLine(fd, *line);
    if (end == LineEnd::Failed) reason = kCannotReadPassphraseFrom + name + ": " + std::strerror(errno);
    if (end == LineEnd::TooLong) reason = TooLongReason(name);
    if (end != LineEnd::Line) return false;
    given = std::move(line);
    return true;
}

bool IsYes(std::string_view answer) {
    answer = TrimBlanksAndTabs(answer);
    return EqualsAsciiNoCase(answer, "y") || EqualsAsciiNoCase(answer, "yes");
}

std::optional<PassphraseSource::Outcome> PassphraseSource::TerminalLine(const std::string& prompt) {
    typed.Clear();
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    terminalSeen = true;
    LineEnd end = LineEnd::Cancelled;
    {
        QuietTerminal quiet(fd);
        // After the mode is set, so that nothing typed once the prompt shows
        // is flushed.
        int error = 0;
        if (WriteAll(fd, prompt, error)) {
            end = ReadTypedLine(fd, quiet, typed);
            (void)WriteAll(fd, "\n", error);  // the Enter key was not echoed
        }
    }
    ::close(fd);
    switch (end) {
        case LineEnd::Line: return Outcome::Given;
        case LineEnd::TooLong: return Outcome::TooLong;
        default: return Outcome::Cancelled;
    }
}

bool PassphraseSource::Confirm(const std::string& question) {
    const std::optional<Outcome> answered = TerminalLine(EscapeControls(question));
    const bool yes = answered == Outcome::Given && IsYes(typed.View());
    typed.Clear();
    return yes;
}

PassphraseSource::Outcome PassphraseSource::AskTerminal(const std::string& keyText) {
    const std::string prompt = kPassphrasePromptStart + EscapeControls(keyText) + kPassphrasePromptEnd;
    return TerminalLine(prompt).value_or(Outcome::NoWayToAsk);
}

std::string PassphraseSource::TypedTooLong() { return TooLongReason(kTypedName); }

PassphraseSource::Outcome PassphraseSource::Read(const std::string& keyText, std::string& passphrase) {
    if (given) {
        passphrase.assign(given->View());
        return Outcome::Given;
    }
    const Outcome outcome = AskTerminal(keyText);
    if (outcome == Outcome::Given) passphrase.assign(typed.View());
    typed.Clear();
    return outcome;
}

std::optional<std::string> PassphraseSource::GiveUp(const std::string& keyText, Outcome why) {
    unopened.push_back({keyText, why});
    return std::nullopt;
}

std::optional<std::string> PassphraseSource::Ask(const std::string& keyText) {
    int& count = asked[keyText];
    if (given) {
        // A second ask means the given passphrase was wrong for this key.
        if (++count > 1) return GiveUp(keyText, Outcome::Wrong);
        return LockedCopy(given->View(), kLineCapacity);
    }
    // The keychain asks again only after a wrong passphrase.
    bool wrong = count > 0;
    Outcome last = Outcome::Wrong;
    while (count < kTerminalTries) {
        ++count;
        const int left = kTerminalTries - count + 1;
        if (wrong && terminalSeen)
            TellTerminal(kWrongPassphrase + std::to_string(left) + (left == 1 ? kTryLeft : kTriesLeft));
        wrong = false;
        last = AskTerminal(keyText);
        if (last == Outcome::Given) {
            std::string answer = LockedCopy(typed.View(), kLineCapacity);
            typed.Clear();
            return answer;
        }
        // Without a terminal an empty passphrase is tried once: it opens a
        // key that is not encrypted and never one that is.
        if (last == Outcome::NoWayToAsk && count == 1) return std::string();
        if (last != Outcome::TooLong) return GiveUp(keyText, last);
        TellTerminal(TypedTooLong());
    }
    if (wrong && terminalSeen) TellTerminal(kWrongPassphrase + std::string(kNoTriesLeft) + keyText);
    return GiveUp(keyText, last);
}

}  // namespace kalmo::cli
