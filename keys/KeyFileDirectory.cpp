#include "keys/KeyFileDirectory.h"

#include <algorithm>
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

int LoadKeyDirectory(Keychain& keychain, const std::string& dir, std::vector<std::string>& privateAddresses,
                     std::vector<std::string>& publicAddresses, bool includePrivate) {
    int loaded = 0;
    for (const bool privateKeys : {true, false}) {
        if (privateKeys && !includePrivate) continue;
        std::vector<std::string>& addresses = privateKeys ? privateAddresses : publicAddresses;
        for (const std::string& path : ListKeyFiles(dir, privateKeys)) {
            try {
                const std::string name = fs::path(path).filename().string();
                std::string address;
                bool isPrivate = false;
                if (!Keychain::ParseKeyFileName(name, address, isPrivate)) continue;
                if (!keychain.LoadKeyFile(name, path)) continue;
                addresses.push_back(address);
                ++loaded;
            } catch (...) {
                // Out of memory while handling one file: go on with the next.
            }
        }
    }
    return loaded;
}

}  // namespace kalmo
