// Where the command line gets passphrases for private keys: the first line
// of a passphrase file (--passphrase-file; "-" is standard input) or of a
// descriptor (--passphrase-fd), or the controlling terminal with echo off.
//
// A passphrase is at most kMaxPassphraseBytes (keys/PassphraseLimit.h): a
// longer first line of a file or descriptor is an error, and a longer one
// typed on the terminal is refused with a message (it counts as a try)
// rather than cut. The terminal is read a byte at a time outside the line
// discipline's canonical mode, whose line buffer would cut a long line short
// without a word; erase, kill and end-of-file (on an empty line: cancel)
// work as usual. Passphrases are held in locked memory (platform/SecretText.h)
// and wiped; the copy handed to the keychain is locked too.
//
// The keychain asks again after a wrong passphrase, so the source must end
// the asking: a given passphrase is offered once per key (the second ask for
// the same key is a cancel), and the terminal allows kTerminalTries per key,
// saying before each further one that the passphrase was wrong and how many
// tries are left (end of input cancels at once). Without a given passphrase
// and without a terminal each key gets an empty passphrase once, which opens
// a key that is not encrypted and never one that is; the next ask is a
// cancel. Every key the source gave up on is kept in Unopened, with why, so
// that the command can name it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SecretText.h"

namespace kalmo::cli {

class PassphraseSource {
public:
    static constexpr int kTerminalTries = 3;

    // How asking for a passphrase ended.
    enum class Outcome {
        Given,       // a passphrase is there
        NoWayToAsk,  // none was given and there is no terminal
        Cancelled,   // end of input on the terminal
        TooLong,     // typed longer than kMaxPassphraseBytes
        Wrong,       // the given one, or every try on the terminal, did not open the key
    };

    struct UnopenedKey {
        std::string keyText;  // as the keychain named the key: owner " <" address ">"
        Outcome why;
    };

    PassphraseSource();
    ~PassphraseSource();
    PassphraseSource(const PassphraseSource&) = delete;
    PassphraseSource& operator=(const PassphraseSource&) = delete;

    // Takes the first line (without its CR LF or LF) of the file at path, or
    // of descriptor fd, as the passphrase for every key. False with the
    // reason when it cannot be read or is too long.
    [[nodiscard]] bool LoadFile(const std::string& path, std::string& reason);
    [[nodiscard]] bool LoadDescriptor(int fd, std::string& reason);
    bool Loaded() const { return given != nullptr; }

    // keygen: the loaded passphrase, or one line typed on the terminal after
    // a prompt for keyText (no second try). passphrase is set when Given.
    Outcome Read(const std::string& keyText, std::string& passphrase);

    // The keychain's prompt: the passphrase for keyText, or nullopt to cancel.
    std::optional<std::string> Ask(const std::string& keyText);

    // A question answered on the terminal, after a passphrase was typed
    // there: true only for "y" or "yes" (IsYes). False without a terminal,
    // and on end of input.
    bool Confirm(const std::string& question);

    // The reason to give for a line typed too long.
    static std::string TypedTooLong();

    // The keys asked for that got no passphrase that opened them, in order.
    const std::vector<UnopenedKey>& Unopened() const { return unopened; }

private:
    Outcome AskTerminal(const std::string& keyText);
    // One line typed after prompt into typed; nullopt without a terminal.
    std::optional<Outcome> TerminalLine(const std::string& prompt);
    std::optional<std::string> GiveUp(const std::string& keyText, Outcome why);

    std::unique_ptr<SecretText> given;  // from a file or a descriptor
    SecretText typed;                   // the last line typed on the terminal
    std::map<std::string, int> asked;   // keyText -> asks so far
    bool terminalSeen = false;          // the terminal could be opened once
    std::vector<UnopenedKey> unopened;
};

// An answer that says yes: "y" or "yes" in any letter case, blanks and
// tabs around it ignored. Anything else is a no.
bool IsYes(std::string_view answer);

}  // namespace kalmo::cli
