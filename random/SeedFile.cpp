#include "random/SeedFile.h"

#include "platform/Platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kalmo {
namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string SeedSave::Reason() const { return error == 0 ? std::string() : std::string(std::strerror(error)); }

std::string SeedFile::DefaultPath() {
    static const std::string path = FindHome().SeedFilePath();
    return path;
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

SeedSave SeedFile::Write(const std::string& path, const std::uint32_t (&words)[kWords]) {
    if (path.empty()) return {SeedSave::Outcome::Skipped};
    std::vector<char> text;
    text.reserve(kWords * 12);
    for (const std::uint32_t w : words) {
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%u\r\n", static_cast<unsigned>(w));
        text.insert(text.end(), buf, buf + n);
        SecureWipe(buf, sizeof buf);
    }

    // mkostemp gives every writer a name of its own (mode 0600), and rename
    // replaces path in one step: two processes saving at once leave one
    // whole file or the other, never a mixture. Nothing is synced: every run
    // mixes fresh kernel entropy into the seed, so a file that a crash rolls
    // back or cuts short costs at most a slow poll at the next start, never
    // a repeated stream, and a sync would cost milliseconds per message.
    std::string temp = path + ".XXXXXX";
    int error = 0;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        (void)WriteAll(fd, std::string_view(text.data(), text.size()), error);
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
        if (error != 0) ::unlink(temp.c_str());
    }
    SecureWipe(text.data(), text.size());
    if (error != 0) return {SeedSave::Outcome::Failed, error};
    return {SeedSave::Outcome::Written};
}

}  // namespace kalmo
