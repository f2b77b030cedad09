#include "cli/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/Platform.h"
#include "platform/Process.h"

namespace kalmo::cli {

namespace {

// A temporary file for the user alone, with no name where the file system
// allows it, else one unlinked at once.
int UnnamedFile(int& error) {
    const char* env = std::getenv("TMPDIR");
    const std::string dir = env != nullptr && env[0] == '/' ? env : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = dir + "/.kalmo-text-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // made 0600
    if (fd < 0) {
        error = errno;
        return -1;
    }
    ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

InputFile::~InputFile() {
    if (own && fd >= 0) ::close(fd);
    if (spool >= 0) ::close(spool);
}

bool InputFile::Open(const std::string& path) {
    if (path.empty() || path == "-") {
        // Closed at the start, it was put on /dev/null: reading that would
        // take an empty text for the user's.
        if (StandardDescriptorWasClosed(STDIN_FILENO)) {
            error = EBADF;
            return false;
        }
        fd = STDIN_FILENO;
        start = ::lseek(fd, 0, SEEK_CUR);
        return true;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    own = fd >= 0;
    if (!own) {
        error = errno;
        return false;
    }
    struct stat st {};
    // A directory opens, but reading it fails only later and less clearly.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        own = false;
        error = EISDIR;
        return false;
    }
    start = ::lseek(fd, 0, SEEK_CUR);
    return true;
}

bool InputFile::KeepForSecondRead() {
    if (start >= 0 || spool >= 0) return true;
    spool = UnnamedFile(error);
    return spool >= 0;
}

bool InputFile::Rewind() {
    if (start >= 0) {
        if (::lseek(fd, start, SEEK_SET) == start) return true;
        error = errno;
        return false;
    }
    if (spool < 0 || ::lseek(spool, 0, SEEK_SET) != 0) {
        error = spool < 0 ? ESPIPE : errno;
        return false;
    }
    fromSpool = true;
    return true;
}

bool InputFile::Read(char* buf, std::size_t size, std::size_t& got) {
    got = 0;
    const bool copy = spool >= 0 && !fromSpool;
    for (;;) {
        const ssize_t n = ::read(fromSpool ? spool : fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        got = static_cast<std::size_t>(n);
        return !copy || WriteAll(spool, std::string_view(buf, got), error);
    }
}

std::uint64_t InputFile::KnownSize() const {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at >= st.st_size) return 0;
    return static_cast<std::uint64_t>(st.st_size - at);
}

}  // namespace kalmo::cli
