/*
 * Works out the path of the XDG autostart desktop entry, then writes the fixed entry text there or
 * removes it. Removal happens only when the file is a regular file holding exactly the text this
 * code writes. An entry the user edited, or a symbolic link, is left in place and still counts as
 * success.
 */
#include "platform/Autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Home.h"
#include "platform/Platform.h"

namespace kalmo {
namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The directory part of path, without its last slash.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/home/u/.config/autostart/x.desktop" gives "/home/u/.config/autostart"; a path with no
    // slash, or a slash only at the start, gives "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// True when path is a regular file (not followed through a link) holding
// exactly the entry's text.
bool HoldsOurEntry(const std::string& path) {
    // With O_NOFOLLOW a symbolic link fails to open and counts as not ours. O_NONBLOCK keeps a
    // FIFO from hanging the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string& ours = AutostartEntryText();
    struct stat st {};
    // Comparing sizes first means a file of another size is never read.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(ours.size());
    if (same) {
        // One byte over the expected size, so a file that grew after fstat reads long and fails
        // the comparison.
        std::string read(ours.size() + 1, '\0');
        std::size_t got = 0;
        for (ssize_t n; got < read.size() && (n = ::read(fd, read.data() + got, read.size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += static_cast<std::size_t>(n);
        }
        same = got == ours.size() && read.compare(0, got, ours) == 0;
    }
    ::close(fd);
    return same;
}

AutostartResult Failure(AutostartStep step, int error) { return AutostartResult{step, error}; }

AutostartResult WriteEntry(const std::string& path) {
    // Failures carry the step, so the caller can tell a directory problem from a write problem.
    if (const int made = MakePrivateDirectories(DirectoryOf(path)); made != 0)
        return Failure(AutostartStep::MakeDirectory, made);
    // Mode 0644 lets others read the entry.
    if (const int error = PlaceFileAtomically(path, AutostartEntryText(), 0644, FilePlacing::Replace); error != 0)
        return Failure(AutostartStep::Write, error);
    return {};
}

}  // namespace

const std::string& AutostartEntryText() {
    static const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=KalmoClipBoard\n"
        "Comment=Encrypt and decrypt text for mail, chat and the clipboard\n"
        "Exec=kalmoclipboard\n"
        "Icon=kalmoclipboard\n"
        "Terminal=false\n";
    return text;
}

std::string AutostartFilePath(const std::string& xdgConfigHome, const std::string& home) {
    std::string base;
    // XDG_CONFIG_HOME is used only when it is absolute; otherwise HOME plus "/.config". When
    // neither is absolute the path is empty, and SetAutostartEntry then reports NoDirectory.
    if (IsAbsolute(xdgConfigHome))
        base = xdgConfigHome;
    else if (IsAbsolute(home))
        base = home + (home.back() == '/' ? "" : "/") + ".config";
    else
        return {};
    // Example: "/x/cfg" becomes "/x/cfg/autostart/" followed by kAutostartFileName.
    if (base.back() != '/') base += '/';
    return base + "autostart/" + kAutostartFileName;
}

std::string AutostartFilePathOfThisProcess() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return AutostartFilePath(config == nullptr ? std::string() : std::string(config), HomeInputsOfThisProcess().home);
}

AutostartResult SetAutostartEntry(const std::string& path, bool wanted) {
    if (!IsAbsolute(path)) return Failure(AutostartStep::NoDirectory, ENOENT);
    if (wanted) return WriteEntry(path);
    // A file that is missing or not ours is left alone, and that counts as success.
    if (!HoldsOurEntry(path)) return {};
    // ENOENT is accepted: the file may have gone between the check and the unlink.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Failure(AutostartStep::Remove, errno);
    return {};
}

}  // namespace kalmo
