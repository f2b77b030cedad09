// A repetitive text for measuring the decrypting side: the licence texts
// every Debian system carries (/usr/share/common-licenses), joined and
// repeated. Legal English repeats its phrases within a few hundred bytes, so
// it compresses about 2:1 even with the message format's 512-byte window, as
// prose does, but inflates faster: more of it comes from matches. That puts
// more weight on everything else a decrypt does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kalmo::bench {

inline constexpr const char* kLicenceFolder = "/usr/share/common-licenses";

// bytes of the licence texts (regular files, links left out, in name order)
// joined and repeated; empty when the folder holds none.
inline std::string RepetitiveText(std::size_t bytes) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(kLicenceFolder, ec)) {
        if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::string period;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        period.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (period.empty()) return {};
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes) text.append(period, 0, std::min(period.size(), bytes - text.size()));
    return text;
}

}  // namespace kalmo::bench
