// Where the command line gets passphrases for private keys: the first line
// of a passphrase file, or the controlling terminal with echo off.
//
// The keychain asks again after a wrong passphrase, so the source must end
// the asking: a file's passphrase is offered once per key (the second ask for
// the same key is a cancel), and the terminal allows kTerminalTries per key
// (end of input cancels at once). Without a file and without a terminal each
// key gets an empty passphrase once, which opens a key that is not encrypted
// and never one that is; the next ask is a cancel.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kalmo::cli {

class PassphraseSource {
public:
    static constexpr int kTerminalTries = 3;

    PassphraseSource() = default;
    ~PassphraseSource();
    PassphraseSource(const PassphraseSource&) = delete;
    PassphraseSource& operator=(const PassphraseSource&) = delete;

    // Reads the first line of path (without its CR LF or LF). False when the
    // file cannot be read.
    [[nodiscard]] bool LoadFile(const std::string& path);

    // The keychain's prompt: the passphrase for keyText, or nullopt to cancel.
    std::optional<std::string> Ask(const std::string& keyText);

private:
    std::optional<std::string> AskTerminal(const std::string& keyText);

    std::optional<std::string> filePassphrase;
    std::map<std::string, int> asked;  // keyText -> asks so far
    bool terminalSeen = false;         // the terminal could be opened once
};

}  // namespace kalmo::cli
