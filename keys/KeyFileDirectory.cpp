#include "keys/KeyFileDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "keys/AsciiText.h"
#include "keys/Keychain.h"

namespace kalmo {

namespace fs = std::filesystem;

std::vector<std::string> ListKeyFiles(const std::string& dir, bool privateKeys) {
    const std::string_view extension = privateKeys ? kPrivateKeyFileExtension : kPublicKeyFileExtension;
    std::vector<std::pair<std::string, std::string>> found;  // bare name, full path
    try {
        std::error_code ec;
        fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
        // Iterate by hand: the ++ operator throws, increment(ec) does not.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& path = it->path();
            std::string name = path.filename().string();
            if (!EndsWithAsciiNoCase(name, extension)) continue;
            std::error_code typeError;
            // Follows links; a pipe named like a key file would block the reader forever.
            if (!fs::is_regular_file(it->status(typeError)) || typeError) continue;
            found.emplace_back(std::move(name), path.string());
        }
    } catch (...) {
        return {};
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

namespace {

// Opens the file once before the keychain does, for what the keychain would
// pass over in silence: a file that cannot be opened, and a private key that
// is not its owner's alone. False when it cannot be opened.
bool InspectKeyFile(const std::string& path, bool isPrivate, std::vector<KeyFolderWarning>& warnings) {
    // O_NONBLOCK: a pipe put in the file's place since the listing must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        warnings.push_back({KeyFolderWarning::Kind::CannotRead, path, errno});
        return false;
    }
    struct stat st {};
    if (isPrivate && ::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        warnings.push_back({KeyFolderWarning::Kind::PrivateKeyReadableByOthers, path});
    ::close(fd);
    return true;
}

// The path as one word for a POSIX shell, so that the command can be pasted.
std::string ShellWord(const std::string& path) {
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

std::string KeyFolderWarningText(const KeyFolderWarning& warning) {
    switch (warning.kind) {
        case KeyFolderWarning::Kind::PrivateKeyReadableByOthers:
            return "other users can read the private key file " + warning.path +
                   "; make it yours alone with: chmod 600 " + ShellWord(warning.path);
        case KeyFolderWarning::Kind::CannotRead:
            return "cannot read the key file " + warning.path + ": " + std::strerror(warning.error);
    }
    return warning.path;
}

KeyFolderLoad LoadKeyDirectory(Keychain& keychain, const std::string& dir, std::vector<std::string>& privateAddresses,
                               std::vector<std::string>& publicAddresses, bool includePrivate) {
    KeyFolderLoad result;
    for (const bool privateKeys : {true, false}) {
        if (privateKeys && !includePrivate) continue;
        std::vector<std::string>& addresses = privateKeys ? privateAddresses : publicAddresses;
        for (const std::string& path : ListKeyFiles(dir, privateKeys)) {
            try {
                const std::string name = fs::path(path).filename().string();
                std::string address;
                bool isPrivate = false;
                if (!Keychain::ParseKeyFileName(name, address, isPrivate)) continue;
                if (!InspectKeyFile(path, isPrivate, result.warnings)) continue;
                if (!keychain.LoadKeyFile(name, path)) continue;
                addresses.push_back(address);
                ++result.loaded;
            } catch (...) {
                // Out of memory while handling one file: go on with the next.
            }
        }
    }
    return result;
}

}  // namespace kalmo
