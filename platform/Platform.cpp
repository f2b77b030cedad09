#include "platform/Platform.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace kalmo {

std::uint32_t GetTickCount() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::string ExecutableDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

namespace {
// mlock works on whole pages; widen the range to the pages it touches.
void PageRange(const void* p, std::size_t n, void*& start, std::size_t& len) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(p) + n;
    start = reinterpret_cast<void*>(begin);
    len = end - begin;
}
}  // namespace

bool LockMemory(const void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return false;
    void* start;
    std::size_t len;
    PageRange(p, n, start, len);
    return mlock(start, len) == 0;
}

void UnlockMemory(const void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return;
    void* start;
    std::size_t len;
    PageRange(p, n, start, len);
    munlock(start, len);
}

void SecureWipe(void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return;
    explicit_bzero(p, n);
}

void SecureWipe(std::string& s) noexcept {
    SecureWipe(s.data(), s.size());
    s.clear();
}

bool WriteAll(int fd, std::string_view bytes, int& error) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

// "<dir>/.<name>.XXXXXX" for target "<dir>/<name>": in the same directory,
// so that the move is a rename within one file system, and named so that no
// reader of the directory takes it for the file itself.
std::string AsideName(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameAt) + "." + target.substr(nameAt) + ".XXXXXX";
}

}  // namespace

int PlaceFileAtomically(const std::string& target, std::string_view bytes, unsigned mode,
                        FilePlacing placing) noexcept {
    try {
        std::string temporary = AsideName(target);
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // made 0600
        if (fd < 0) return errno;
        int error = 0;
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || !WriteAll(fd, bytes, error) || ::fsync(fd) != 0) {
            if (error == 0) error = errno;
        }
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error == 0 && placing == FilePlacing::Replace) {
            if (::rename(temporary.c_str(), target.c_str()) == 0) return 0;
            error = errno;
        } else if (error == 0 && ::link(temporary.c_str(), target.c_str()) != 0) {
            // link() fails on an existing name, so a file that appeared
            // since the caller looked is never overwritten.
            error = errno;
        }
        ::unlink(temporary.c_str());
        return error;
    } catch (...) {
        return ENOMEM;
    }
}

}  // namespace kalmo
