#include "cli/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kalmo::cli {
namespace {

// The temporary files a terminating signal must not leave behind, kept where
// an async-signal handler can reach them without allocating.
constexpr int kSlots = 4;
char gPaths[kSlots][PATH_MAX];
volatile sig_atomic_t gInUse[kSlots];
bool gHandlersSet = false;

extern "C" void RemoveTemporariesAndReraise(int sig) {
    for (int i = 0; i < kSlots; ++i) {
        if (gInUse[i]) ::unlink(gPaths[i]);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void SetHandlers() {
    if (gHandlersSet) return;
    gHandlersSet = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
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
        gInUse[i] = 1;
        SetHandlers();
        return i;
    }
    return -1;
}

void Forget(int slot) {
    if (slot >= 0) gInUse[slot] = 0;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
    written = startedToDisk = 0;
    if (path.empty() || path == "-") {
        fd = STDOUT_FILENO;
        return true;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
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
    if (!p.has_filename()) return false;
    const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    std::string name = (dir / ("." + p.filename().string() + ".kalmo-XXXXXX")).string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    temporary = std::move(name);
    target = std::move(dest);
    slot = Remember(temporary);
    // The new content keeps the old file's permissions, or gets those any
    // new file would.
    (void)::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
    return true;
}

bool OutputFile::Write(std::string_view bytes) {
    if (fd < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written += static_cast<std::uint64_t>(n);
    }
    // A long output starts on its way to the disk while the rest is worked
    // out, so that Commit's fsync waits for the last stretch only. Only a
    // start: the call does not wait, and a refusal changes nothing.
    if (!temporary.empty() && written - startedToDisk >= kWriteBehind) {
        (void)::sync_file_range(fd, static_cast<off_t>(startedToDisk), static_cast<off_t>(written - startedToDisk),
                                SYNC_FILE_RANGE_WRITE);
        startedToDisk = written;
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd < 0) return false;
    if (IsStandard()) {
        fd = -1;
        return true;
    }
    // On disk before the rename, so that a crash leaves the old or the new
    // content and never an empty file.
    bool done = temporary.empty() || ::fsync(fd) == 0;
    done = ::close(fd) == 0 && done;
    fd = -1;
    if (temporary.empty()) return done;
    done = done && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!done) ::unlink(temporary.c_str());
    Forget(slot);
    slot = -1;
    temporary.clear();
    return done;
}

void OutputFile::Discard() {
    if (fd < 0) return;
    if (!IsStandard()) ::close(fd);
    fd = -1;
    if (temporary.empty()) return;
    ::unlink(temporary.c_str());
    Forget(slot);
    slot = -1;
    temporary.clear();
}

}  // namespace kalmo::cli
