#include "platform/InstancePlace.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kalmo {

namespace {

// A real directory of the user's own; with `privateOnly`, closed to group
// and others as well.
bool OwnDirectory(const std::string& dir, unsigned uid, bool privateOnly) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid) return false;
    return !privateOnly || (info.st_mode & 077) == 0;
}

std::string Fitting(std::string path) { return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string(); }

}  // namespace

std::string InstanceSocketPath(const std::string& runtimeDir, const std::string& tmpDir, unsigned uid) {
    if (!runtimeDir.empty() && runtimeDir.front() == '/' && OwnDirectory(runtimeDir, uid, false))
        return Fitting(runtimeDir + "/" + kInstanceSocketName);
    if (tmpDir.empty() || tmpDir.front() != '/') return {};
    const std::string folder = tmpDir + "/kalmoclipboard-" + std::to_string(uid);
    // Made private from the start; one that already stands is taken only
    // when it passes the same checks.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!OwnDirectory(folder, uid, true)) return {};
    return Fitting(folder + "/" + kInstanceSocketName);
}

std::string InstanceSocketPathOfThisProcess() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return InstanceSocketPath(runtime != nullptr ? runtime : "", "/tmp", static_cast<unsigned>(::getuid()));
}

}  // namespace kalmo
