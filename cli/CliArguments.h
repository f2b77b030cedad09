// The options of `kalmo encrypt`, `kalmo decrypt` and `kalmo keys`, parsed
// from argv. Options take their value as the next argument or after "=" for
// the long forms ("--keydir=DIR"); "-r" may be repeated. Nothing is opened or
// checked beyond the form of the arguments.
#pragma once

#include <string>
#include <vector>

namespace kalmo::cli {

enum class Command { Encrypt, Decrypt, Keys };

struct CliArguments {
    Command command = Command::Keys;
    bool help = false;
    std::string keyDir;          // empty: the executable's directory
    std::string passphraseFile;  // empty: ask on the terminal
    std::vector<std::string> recipients;
    std::string subject;
    std::string input;           // empty: standard input
    std::string output;          // empty: standard output
    std::string subjectOut;      // empty: subject not written

    // argv[0] is the command's name. False with a reason on a usage error.
    [[nodiscard]] bool Parse(Command which, int argc, char** argv, std::string& reason);
};

}  // namespace kalmo::cli
