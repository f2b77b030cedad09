/*
 * Decides where key files and the seed file live. HomeInputsOfThisProcess gathers the environment,
 * the home directory and the executable's directory into a HomeInputs. ResolveHome applies the
 * rule to those inputs, and its only contact with the file system is looking into the executable's
 * directory. FindHome chains the two steps, while HomeIn skips the rule for a folder named
 * outright. KeyDirOptionProblem checks a --keydir value, and MakePrivateDirectories builds a
 * chosen directory chain with mode 0700 when a writer first needs it.
 */
#include "platform/Home.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/Platform.h"

namespace kalmo {
namespace {

namespace fs = std::filesystem;

// These names end in "/" so that appending them to a slash-ended base gives a slash-ended
// directory, e.g. "/home/u/.local/share/" becomes ".../kalmoclipboard/keys/".
constexpr const char* kAppDirName = "kalmoclipboard/";
constexpr const char* kKeysDirName = "keys/";
// These defaults start with "/" because they are appended to HOME as it stands: "/home/u" +
// "/.local/share".
constexpr const char* kDefaultDataHome = "/.local/share";
constexpr const char* kDefaultStateHome = "/.local/state";

// An unset variable and an empty one both give the empty string, and every caller treats that as
// unset.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Only a leading "/" counts, so a relative value such as "data" is rejected instead of being
// resolved against the working directory.
bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// An empty string stays empty, so an unknown directory never turns into "/".
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// $XDG_..._HOME when it is absolute, else HOME + the default; empty when
// neither is known.
std::string XdgBase(const std::string& variable, const std::string& home, const char* fallback) {
    // XDG_DATA_HOME="/x" gives "/x/"; a value of "rel" with HOME "/home/u" gives
    // "/home/u/.local/share/".
    if (IsAbsolute(variable)) return WithSlash(variable);
    if (IsAbsolute(home)) return WithSlash(home + fallback);
    return {};
}

// A copy that kept its files beside itself keeps them there: the marker, the
// seed file, or any regular file the key loader would list.
bool IsPortableDirectory(const std::string& dir) {
    // Without this check, an empty dir would make the paths below relative, and they would be
    // looked up in the working directory.
    if (dir.empty()) return false;
    // The two exists calls share one error_code, and an error in either reads as absent.
    std::error_code ec;
    if (fs::exists(fs::path(dir) / kPortableMarkerName, ec) || fs::exists(fs::path(dir) / kSeedFileName, ec))
        return true;
    // A directory that cannot be opened ends the loop at once, and so does an error while
    // advancing; either way the result is false.
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!EndsWithAsciiNoCase(name, kPrivateKeyFileExtension) && !EndsWithAsciiNoCase(name, kPublicKeyFileExtension))
            continue;
        std::error_code typeError;
        // The entry's status follows a symbolic link, so a link to a regular key file counts, but
        // a directory with a key extension does not.
        if (fs::is_regular_file(it->status(typeError)) && !typeError) return true;
    }
    return false;
}

std::string PasswordHome() {
    // If the entry does not fit in 16384 bytes, or any lookup fails, the home stays empty; there
    // is no retry with a bigger buffer.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

}  // namespace

// Without a seedDir the path is empty rather than the bare file name, which would resolve in the
// working directory.
std::string HomeDirectories::SeedFilePath() const { return seedDir.empty() ? std::string() : seedDir + kSeedFileName; }

HomeInputs HomeInputsOfThisProcess(std::string keyDirOption) {
    HomeInputs in;
    try {
        in.keyDirOption = std::move(keyDirOption);
        in.kalmoHome = Environment(kHomeVariable);
        in.xdgDataHome = Environment("XDG_DATA_HOME");
        in.xdgStateHome = Environment("XDG_STATE_HOME");
        in.home = Environment("HOME");
        // A HOME that is unset, empty or relative is replaced by the password entry's directory,
        // which may itself be empty.
        if (!IsAbsolute(in.home)) in.home = PasswordHome();
        in.executableDirectory = ExecutableDirectory();
    } catch (...) {
        // Out of memory: what was read stands; the rest counts as unset.
    }
    return in;
}

HomeDirectories ResolveHome(const HomeInputs& in) {
    HomeDirectories out;
    try {
        // KALMO_HOME is only checked for being non-empty. Unlike the XDG variables, even a
        // relative value wins here.
        if (!in.kalmoHome.empty()) {
            out.mode = HomeMode::KalmoHome;
            out.keyDir = out.seedDir = WithSlash(in.kalmoHome);
        } else if (IsPortableDirectory(in.executableDirectory)) {
            out.mode = HomeMode::Portable;
            out.keyDir = out.seedDir = WithSlash(in.executableDirectory);
        } else {
            // Data and state are resolved independently. The mode is None only when both come out
            // empty, e.g. with no HOME and no absolute XDG variables.
            const std::string data = XdgBase(in.xdgDataHome, in.home, kDefaultDataHome);
            const std::string state = XdgBase(in.xdgStateHome, in.home, kDefaultStateHome);
            if (!data.empty()) out.keyDir = data + kAppDirName + kKeysDirName;
            if (!state.empty()) out.seedDir = state + kAppDirName;
            out.mode = (data.empty() && state.empty()) ? HomeMode::None : HomeMode::Xdg;
        }
        // --keydir replaces only keyDir, after the mode was chosen, so the seed file still follows
        // the mode. The option gets no slash appended.
        if (!in.keyDirOption.empty()) {
            out.keyDir = in.keyDirOption;
            out.keyDirFromOption = true;
        }
    } catch (...) {
        // An allocation failure yields mode None with both paths empty.
        return {};
    }
    return out;
}

HomeDirectories FindHome(std::string keyDirOption) {
    return ResolveHome(HomeInputsOfThisProcess(std::move(keyDirOption)));
}

// dir is not checked: a missing folder is still taken, and an empty dir gives empty paths under
// mode Portable.
HomeDirectories HomeIn(std::string dir) {
    HomeDirectories out;
    out.mode = HomeMode::Portable;
    out.keyDir = out.seedDir = WithSlash(std::move(dir));
    return out;
}

std::string KeyDirOptionProblem(const std::string& dir) {
    struct stat st {};
    int error = 0;
    // stat follows symbolic links, so a link to a directory passes.
    if (::stat(dir.c_str(), &st) != 0) {
        error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
    }
    if (error == 0) return {};
    // For example: "--keydir /nope: No such file or directory".
    return "--keydir " + dir + ": " + std::strerror(error);
}

int MakePrivateDirectories(const std::string& dir) {
    if (dir.empty()) return ENOENT;
    try {
        // Each prefix of the path in turn, so that every directory made gets
        // its own chmod; mkdir alone would leave the umask's say.
        std::string prefix;
        std::size_t at = 0;
        // For "/a/b/" the prefixes are "/a", "/a/b", then "/a/b/", which is skipped. Searching
        // from at+1 steps over the slash that ended the previous prefix.
        while (at < dir.size()) {
            const std::size_t slash = dir.find('/', at + 1);
            const std::size_t end = slash == std::string::npos ? dir.size() : slash;
            prefix = dir.substr(0, end);
            at = end;
            if (prefix.empty() || prefix == "/" || prefix.back() == '/') continue;
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                if (::chmod(prefix.c_str(), 0700) != 0) return errno;
                continue;
            }
            // EEXIST covers an existing file as well as a directory, so the stat below tells them
            // apart. Because stat follows links, a link to a directory is accepted as it is.
            if (errno != EEXIST) return errno;
            struct stat st {};
            if (::stat(prefix.c_str(), &st) != 0) return errno;
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        }
        return 0;
    } catch (...) {
        // Reached when building a prefix string runs out of memory.
        return ENOMEM;
    }
}

}  // namespace kalmo
