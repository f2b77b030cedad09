// A scratch directory per test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kalmo::test {

// Each instance makes its own fresh directory under the system temp path and removes it when
// destroyed. Copying is deleted so only one object owns the removal.
class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the six X's in place, so the template must be a writable string. On
        // failure the test is marked failed, but path still takes the template.
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalmo-random-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path / name).string(); }
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

inline void WriteBytes(const std::string& file, const std::string& bytes) {
    // Binary mode with truncation writes the bytes exactly as given, so CR LF is not translated.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file. A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kalmo::test
