// A fresh directory for one test, removed with everything in it at its end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kalmo::test {

class Scratch {
public:
    explicit Scratch(const char* prefix = "kalmo-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string Path(const std::string& relative = {}) const { return (root / relative).string(); }

private:
    std::filesystem::path root;
};

}  // namespace kalmo::test
