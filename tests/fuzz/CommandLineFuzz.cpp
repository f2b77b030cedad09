// A `kalmo` command line from outside: its words, through the parser alone
// (nothing is opened or run); and the answer typed to a question on the
// terminal.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "cli/CliArguments.h"
#include "cli/CliTexts.h"
#include "cli/PassphraseSource.h"

namespace kalmo::fuzz {

// Splits the input at NUL bytes into words after the program name, parses them as argv, and checks
// what a refusal or a success leaves behind.
void CommandLineParse(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"kalmo"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        // Each NUL ends a word, so "a\0\0b" gives "a", "" and "b"; a NUL as the last byte adds no
        // empty word, since rest is then empty and the loop stops.
        const std::size_t nul = rest.find('\0');
        words.emplace_back(rest.substr(0, nul));
        rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    }
    // The pointers lead into the strings held by words, which is not changed again, so they stay
    // valid through Parse.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    cli::CliArguments args;
    std::string reason;
    const bool parsed = args.Parse(static_cast<int>(words.size()), argv.data(), reason);
    // A parse succeeds exactly when reason stays empty.
    FuzzCheck(parsed == reason.empty(), "a refusal always has a reason, and only a refusal");
    if (!parsed) {
        FuzzCheck(reason != cli::kInternalError, "the parser names every refusal");
        return;
    }
    if (args.command == cli::Command::None) FuzzCheck(args.help || args.version, "no command: help or version");
    // Help or version ends the run before any command is checked, so the checks below see only a
    // command.
    if (args.help || args.version) return;
    FuzzCheck(args.positionalInput.empty(), "INPUT is moved into the input");
    for (const std::string& r : args.recipients) FuzzCheck(!r.empty(), "every recipient is an address");
    if (args.command == cli::Command::Encrypt)
        FuzzCheck(!args.recipients.empty() || !args.recipientFiles.empty(), "encrypt has a recipient");
    FuzzCheck(args.passphraseFd >= -1, "a descriptor is -1 or a real one");
    FuzzCheck(args.passphraseFile.empty() || args.passphraseFd == -1, "one passphrase source at most");
}

// Checks any answer IsYes accepts: with spaces and tabs removed it must read y or yes.
void ConfirmAnswer(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    if (!cli::IsYes(answer)) return;
    std::string letters;
    for (const char c : answer) {
        if (c != ' ' && c != '\t') letters += c;
    }
    // OR with 0x20 lowers an ASCII letter, so 'Y' (0x59) becomes 'y' (0x79).
    FuzzCheck(letters == "y" || letters == "Y" || (letters.size() == 3 && (letters[0] | 0x20) == 'y' &&
                                                   (letters[1] | 0x20) == 'e' && (letters[2] | 0x20) == 's'),
              "only y or yes, in any letter case, says yes");
    // The first byte that is not a blank must be the first y or Y; for " yes" both are 1.
    FuzzCheck(answer.find_first_not_of(" \t") == answer.find_first_of("yY"), "nothing but blanks before the answer");
}

}  // namespace kalmo::fuzz
