#include "random/SeedFile.h"

#include "platform/Platform.h"
#include "random/CIsaac.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kalmo {
namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Makes the rename itself durable; a directory that cannot be synced costs
// only that, the file is already complete under its final name.
void SyncDirectory(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string SeedFile::DefaultPath() {
    const std::string dir = ExecutableDirectory();
    if (dir.empty()) return {};
    return dir + kSeedFileName;
}

std::uint32_t SeedFile::ParseWord(const char* line) noexcept {
    const char* p = line;
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::uint32_t value = 0;
    bool any = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
        any = true;
    }
    if (!any) return 0;
    return negative ? 0u - value : value;
}

std::size_t SeedFile::Read(const std::string& path, std::uint32_t (&words)[kWords]) {
    if (path.empty()) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    char line[kLineBuffer];
    std::size_t count = 0;
    while (count < kWords) {
        std::memset(line, 0, sizeof line);
        if (std::fgets(line, static_cast<int>(sizeof line), f) == nullptr || line[0] == '\0') break;
        words[count++] = ParseWord(line);
    }
    std::fclose(f);
    SecureWipe(line, sizeof line);
    return count;
}

bool SeedFile::Write(const std::string& path, const std::uint32_t (&words)[kWords]) {
    if (path.empty()) return false;
    std::vector<char> text;
    text.reserve(kWords * 12);
    for (const std::uint32_t w : words) {
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%u\r\n", static_cast<unsigned>(w));
        text.insert(text.end(), buf, buf + n);
        SecureWipe(buf, sizeof buf);
    }

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
        if (ok) {
            SyncDirectory(path);
        } else {
            ::unlink(temp.c_str());
        }
    }
    SecureWipe(text.data(), text.size());
    return ok;
}

}  // namespace kalmo
