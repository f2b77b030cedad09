#include "cli/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Process.h"

namespace kalmo::cli {

InputFile::~InputFile() {
    if (own && fd >= 0) ::close(fd);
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
    return true;
}

bool InputFile::Read(char* buf, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        got = static_cast<std::size_t>(n);
        return true;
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
