#include "cli/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Process.h"

namespace kalmo::cli {
namespace {

// ------------------------------------------------------------------------
// The named temporary files a terminating signal must not leave behind,
// kept where an async-signal handler can reach them without allocating.

constexpr int kSlots = 4;
char gPaths[kSlots][PATH_MAX];
volatile sig_atomic_t gInUse[kSlots];
bool gHandlersSet = false;

// Every signal whose default action ends the process and that can be caught.
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                       SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                       SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

extern "C" void RemoveTemporariesAndReraise(int sig) {
    const int saved = errno;
    for (int i = 0; i < kSlots; ++i) {
        if (gInUse[i]) ::unlink(gPaths[i]);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered when the handler returns, as the signal is blocked in it
    errno = saved;
}

void SetHandlers() {
    if (gHandlersSet) return;
    gHandlersSet = true;
    for (int sig : kTerminatingSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // nohup and friends keep their say
        struct sigaction sa {};
        sa.sa_handler = RemoveTemporariesAndReraise;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

int Remember(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (gInUse[i]) continue;
        std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gInUse[i] = 1;
        SetHandlers();
        return i;
    }
    return -1;
}

void Forget(int slot) {
    if (slot >= 0) gInUse[slot] = 0;
}

// ------------------------------------------------------------------------

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Never a standard descriptor: one that was closed when the program started
// is on /dev/null by now (platform/Process.h), but this class may run in a
// process that did not see to that.
int AboveStandard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

// ".NAME.kalmo-" and six random letters.
std::string RandomTemporaryName(const std::string& dir, const std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    // Short of entropy the letters are less random; a name taken already
    // only costs another try.
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) < 0) bytes[0] = static_cast<unsigned char>(::getpid());
    std::string path = dir;
    path.append("/.").append(name).append(".kalmo-");
    for (unsigned char b : bytes) path += kLetters[b % (sizeof kLetters - 1)];
    return path;
}

// The unnamed file open on fd, linked into the file system as path.
bool LinkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
    written = startedToDisk = 0;
    if (path.empty() || path == "-") {
        if (StandardDescriptorWasClosed(STDOUT_FILENO)) {
            error = EBADF;
            return false;
        }
        fd = STDOUT_FILENO;
        return true;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd = AboveStandard(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (fd < 0) error = errno;
        return fd >= 0;
    }
    std::string dest = path;
    if (exists) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            dest = real;
            std::free(real);
        }
    }
    const std::filesystem::path p(dest);
    if (!p.has_filename()) {
        error = EISDIR;
        return false;
    }
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    if (!OpenTemporary(dir, p.filename().string())) return false;
    target = std::move(dest);
    // The new content keeps the old file's permissions, or gets those any
    // new file would; until Commit it is the owner's alone.
    finalMode = exists ? (st.st_mode & 07777) : NewFileMode();
    return true;
}

bool OutputFile::OpenTemporary(const std::string& dir, const std::string& name) {
    // O_TMPFILE needs /proc to give the file its name at the end.
    if (unnamedAllowed && ::access("/proc/self/fd", X_OK) == 0) {
        fd = AboveStandard(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd >= 0) {
            unnamed = true;
            return true;
        }
        // EOPNOTSUPP, EISDIR and the like: a file system without it.
    }
    std::string pattern = dir;
    pattern.append("/.").append(name).append(".kalmo-XXXXXX");
    fd = AboveStandard(::mkostemp(pattern.data(), O_CLOEXEC));  // made 0600
    if (fd < 0) {
        error = errno;
        return false;
    }
    temporary = std::move(pattern);
    slot = Remember(temporary);
    return true;
}

bool OutputFile::IsTerminal() const { return fd >= 0 && ::isatty(fd) == 1; }

bool OutputFile::Write(std::string_view bytes) {
    if (fd < 0) return false;
    if (!WriteAll(fd, bytes, error)) return false;
    written += bytes.size();
    // A long output starts on its way to the disk while the rest is worked
    // out, so that Commit's fsync waits for the last stretch only. Only a
    // start: the call does not wait, and a refusal changes nothing.
    if (!target.empty() && written - startedToDisk >= kWriteBehind) {
        (void)::sync_file_range(fd, static_cast<off_t>(startedToDisk), static_cast<off_t>(written - startedToDisk),
                                SYNC_FILE_RANGE_WRITE);
        startedToDisk = written;
    }
    return true;
}

// Gives the unnamed file a name: the target itself when there is none yet,
// else a temporary name beside it, which the rename then moves over it.
bool OutputFile::NameTemporary() {
    if (LinkUnnamed(fd, target)) {
        unnamed = false;
        return true;
    }
    if (errno != EEXIST) {
        error = errno;
        return false;
    }
    const std::filesystem::path p(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomTemporaryName(p.parent_path().string(), p.filename().string());
        const int s = Remember(name);
        if (LinkUnnamed(fd, name)) {
            temporary = std::move(name);
            slot = s;
            unnamed = false;
            return true;
        }
        error = errno;
        Forget(s);
        if (error != EEXIST) return false;
    }
    return false;
}

bool OutputFile::Commit() {
    if (fd < 0) return false;
    if (IsStandard()) {
        fd = -1;
        return true;
    }
    bool done = true;
    if (!target.empty()) {
        // On disk before it takes the name, so that a crash leaves the old
        // or the new content and never an empty file.
        done = ::fsync(fd) == 0 || (error = errno, false);
        const bool wasUnnamed = unnamed;
        done = done && (!wasUnnamed || NameTemporary());
        if (done && !temporary.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
            done = false;
        }
        if (done) {
            Forget(slot);
            slot = -1;
            temporary.clear();
            (void)::fchmod(fd, finalMode);
        }
    }
    if (::close(fd) != 0 && done) {
        error = errno;
        done = false;
    }
    fd = -1;
    RemoveTemporary();
    return done;
}

void OutputFile::Discard() {
    if (fd < 0) return;
    if (!IsStandard()) ::close(fd);
    fd = -1;
    RemoveTemporary();
}

void OutputFile::RemoveTemporary() {
    unnamed = false;
    if (temporary.empty()) return;
    ::unlink(temporary.c_str());
    Forget(slot);
    slot = -1;
    temporary.clear();
}

}  // namespace kalmo::cli
