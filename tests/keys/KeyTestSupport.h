// Helpers for the keychain tests: a scratch directory, key files built from
// the committed fixtures, a scripted passphrase prompt and an alert recorder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "keys/Keychain.h"
#include "platform/Alert.h"
#include "support/TestPaths.h"

namespace kalmo::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The PEM block of a committed key file, without its three header lines.
inline std::string FixturePem(const std::string& fileName) {
    const std::string all = ReadBytes(KeyDir() + fileName);
    const std::size_t begin = all.find("-----BEGIN");
    return begin == std::string::npos ? std::string() : all.substr(begin);
}

inline std::string Header(const std::string& keyid, const std::string& owner, const std::string& email) {
    return "keyid: " + keyid + "\nowner: " + owner + "\nemail: " + email + "\n";
}

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kalmo-keys-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return dir; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteBytes(dir / name, bytes);
        return (dir / name).string();
    }

private:
    std::filesystem::path dir;
};

// Answers prompts from a list, then cancels; records what it was asked.
struct ScriptedPrompt {
    ScriptedPrompt() = default;
    explicit ScriptedPrompt(std::vector<std::optional<std::string>> script) : answers(std::move(script)) {}

    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> asked;
    std::function<void(std::size_t)> onPrompt;  // runs before prompt n (0-based) answers

    Keychain::PassphrasePrompt Bind() {
        return [this](const std::string& keyText) -> std::optional<std::string> {
            const std::size_t n = asked.size();
            asked.push_back(keyText);
            if (onPrompt) onPrompt(n);
            return n < answers.size() ? answers[n] : std::nullopt;
        };
    }
};

// Collects alerts for the life of the object.
class AlertRecorder {
public:
    AlertRecorder() {
        previous = SetAlertHandler([this](const std::string& text) { alerts.push_back(text); });
    }
    ~AlertRecorder() { SetAlertHandler(previous); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    std::vector<std::string> alerts;

private:
    AlertHandler previous;
};

}  // namespace kalmo::test
