// Preloaded into the built `kalmo` by the command-line tests to take its
// sources of randomness away: getrandom fails as on a kernel without it, and
// with KALMO_SHIM_HIDE_PROC set the system tables under /proc cannot be
// opened either, as in a sandbox that hides them. Everything else goes to
// the C library.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool Hidden(const char* path) {
    return path != nullptr && std::getenv("KALMO_SHIM_HIDE_PROC") != nullptr &&
           (std::strcmp(path, "/proc") == 0 || std::strncmp(path, "/proc/", 6) == 0);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

ssize_t getrandom(void*, size_t, unsigned int) {
    errno = ENOSYS;
    return -1;
}

// open and open64 take a mode only when they create a file.
#define KALMO_SHIM_OPEN(name)                                                  \
    int name(const char* path, int flags, ...) {                               \
        va_list args;                                                          \
        va_start(args, flags);                                                 \
        const mode_t mode = ModeOf(flags, args);                               \
        va_end(args);                                                          \
        if (Hidden(path)) {                                                    \
            errno = ENOENT;                                                    \
            return -1;                                                         \
        }                                                                      \
        return Next<int (*)(const char*, int, ...)>(#name)(path, flags, mode); \
    }

KALMO_SHIM_OPEN(open)
KALMO_SHIM_OPEN(open64)

int __open_2(const char* path, int flags) {
    if (Hidden(path)) {
        errno = ENOENT;
        return -1;
    }
    return Next<int (*)(const char*, int)>("__open_2")(path, flags);
}

DIR* opendir(const char* path) {
    if (Hidden(path)) {
        errno = ENOENT;
        return nullptr;
    }
    return Next<DIR* (*)(const char*)>("opendir")(path);
}

}  // extern "C"
