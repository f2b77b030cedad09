#include "cli/KeygenCommand.h"

#include "keys/KeyGen.h"
#include "platform/Platform.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace kalmo {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: kalmo keygen -a ADDRESS [-n OWNER] [--bits N] [--keydir DIR] [--passphrase-file FILE]\n";
constexpr const char* kPrefix = "kalmo keygen: ";
constexpr const char* kNoTerminal =
    "cannot ask for a passphrase without a terminal; use --passphrase-file";
constexpr const char* kPassphraseMismatch = "the two passphrases differ";
constexpr const char* kPassphraseFileUnreadable = "cannot read the passphrase file";
constexpr const char* kNoKeyDir = "cannot find the program's directory; use --keydir";
constexpr const char* kGenerating = "generating a %d-bit RSA key and calibrating its passphrase...\n";

// Passphrase buffers are reserved up front and never moved, so no copy of
// the text is left behind in a freed buffer; they are wiped however the
// command leaves.
struct Secret {
    std::string& text;
    explicit Secret(std::string& s) : text(s) { text.reserve(kMaxPassphraseBytes + 2); }
    ~Secret() { SecureWipe(text.data(), text.size()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
};

// ---- Reading a passphrase without echo --------------------------------------

// A signal while echo is off must not leave the user's terminal blind, so the
// handler puts the saved mode back before the default action runs.
int gTtyFd = -1;
termios gSavedMode{};
struct sigaction gOldInt{}, gOldTerm{}, gOldHup{};

extern "C" void RestoreTtyAndReraise(int sig) {
    if (gTtyFd >= 0) tcsetattr(gTtyFd, TCSAFLUSH, &gSavedMode);
    signal(sig, SIG_DFL);
    raise(sig);
}

class EchoOff {
public:
    explicit EchoOff(int fd) {
        if (tcgetattr(fd, &gSavedMode) != 0) return;
        gTtyFd = fd;
        struct sigaction sa{};
        sa.sa_handler = RestoreTtyAndReraise;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &gOldInt);
        sigaction(SIGTERM, &sa, &gOldTerm);
        sigaction(SIGHUP, &sa, &gOldHup);
        termios quiet = gSavedMode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ok = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (gTtyFd < 0) return;
        tcsetattr(gTtyFd, TCSAFLUSH, &gSavedMode);
        sigaction(SIGINT, &gOldInt, nullptr);
        sigaction(SIGTERM, &gOldTerm, nullptr);
        sigaction(SIGHUP, &gOldHup, nullptr);
        gTtyFd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool ok = false;
};

// One line from fd without its LF (and a CR before it). False on end of file
// before any LF when nothing was read, or on a read error. Bytes beyond
// kMaxPassphraseBytes + 1 are dropped, which is enough for the length check
// to refuse the line.
bool ReadSecretLine(int fd, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        any = true;
        if (c == '\n') break;
        if (line.size() <= kMaxPassphraseBytes) line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool AskPassphrase(const std::string& address, std::string& passphrase, std::string& error) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = kNoTerminal;
        return false;
    }
    bool ok = false;
    {
        EchoOff quiet(fd);
        if (!quiet.ok) {
            error = kNoTerminal;
        } else {
            std::string againText;
            Secret again(againText);
            const std::string first = "Passphrase for " + address + ": ";
            const std::string second = "Repeat the passphrase: ";
            if (::write(fd, first.data(), first.size()) < 0 || !ReadSecretLine(fd, passphrase) ||
                ::write(fd, second.data(), second.size()) < 0 || !ReadSecretLine(fd, again.text)) {
                error = kNoTerminal;
            } else if (passphrase != again.text) {
                error = kPassphraseMismatch;
            } else {
                ok = true;
            }
        }
    }
    ::close(fd);
    return ok;
}

bool ReadPassphraseFile(const std::string& path, std::string& passphrase, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string(kPassphraseFileUnreadable) + ": " + path;
        return false;
    }
    // An empty file reads as an empty passphrase, which the key checks refuse.
    const bool ok = ReadSecretLine(fd, passphrase) || passphrase.empty();
    ::close(fd);
    if (!ok) error = std::string(kPassphraseFileUnreadable) + ": " + path;
    return ok;
}

// ---- Arguments ----------------------------------------------------------------

struct Arguments {
    KeyGenOptions options;
    std::string passphraseFile;
    bool keyDirGiven = false;
    bool help = false;
};

bool ParseBits(std::string_view text, int& bits) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, bits);
    return ec == std::errc() && ptr == end && !text.empty();
}

// False with a reason on a usage error.
bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            args.help = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        bool hasValue = false;
        if (arg.starts_with("--")) {
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                hasValue = true;
            }
        }
        const bool known = name == "-a" || name == "--address" || name == "-n" || name == "--owner" ||
                           name == "--bits" || name == "--keydir" || name == "--passphrase-file";
        if (!known) {
            error = "unknown option " + std::string(arg);
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (name == "-a" || name == "--address") {
            args.options.address = value;
        } else if (name == "-n" || name == "--owner") {
            args.options.owner = value;
        } else if (name == "--bits") {
            if (!ParseBits(value, args.options.bits)) {
                error = "--bits needs a whole number, not \"" + std::string(value) + "\"";
                return false;
            }
        } else if (name == "--keydir") {
            args.options.keyDir = value;
            args.keyDirGiven = true;
        } else {
            args.passphraseFile = value;
        }
    }
    if (args.help) return true;
    if (args.options.address.empty()) {
        error = "an address (-a) is required";
        return false;
    }
    return CheckKeyGenOptions(args.options, false, error);
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "%s%s\n", kPrefix, reason.c_str());
    return kExitFailure;
}

}  // namespace

int RunKeygen(int argc, char** argv) {
    try {
        Arguments args;
        std::string error;
        if (!ParseArguments(argc, argv, args, error)) {
            std::fprintf(stderr, "%s%s\n%s", kPrefix, error.c_str(), kUsage);
            return kExitUsage;
        }
        if (args.help) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (!args.keyDirGiven) {
            args.options.keyDir = ExecutableDirectory();
            if (args.options.keyDir.empty()) return Fail(kNoKeyDir);
        }
        // Before the passphrase is asked, so that nobody types one for nothing.
        if (!CheckKeyFilesAbsent(args.options, error)) return Fail(error);

        std::string& passphrase = args.options.passphrase;
        Secret wipePassphrase(passphrase);
        const bool havePassphrase = args.passphraseFile.empty()
                                        ? AskPassphrase(args.options.address, passphrase, error)
                                        : ReadPassphraseFile(args.passphraseFile, passphrase, error);
        if (!havePassphrase) return Fail(error);
        if (!CheckKeyGenOptions(args.options, true, error)) return Fail(error);
        std::fprintf(stderr, kGenerating, args.options.bits);
        KeyGenResult result;
        if (!GenerateKeyPair(args.options, result, error)) return Fail(error);
        std::printf("keyid %s\n%s\n%s\nPBKDF2-HMAC-SHA256 iterations: %u\n", result.keyid.c_str(),
                    result.publicPath.c_str(), result.privatePath.c_str(), result.pbkdf2Iterations);
        return kExitOk;
    } catch (...) {
        return Fail("internal error");
    }
}

}  // namespace kalmo
