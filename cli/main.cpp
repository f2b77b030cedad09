// kalmo: the command line on the window-free commands.
#include <cstring>
#include <iostream>
#include <string>

#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliTexts.h"

#if __has_include("cli/KeygenCommand.h")
#include "cli/KeygenCommand.h"
#define KALMO_HAVE_KEYGEN 1
#endif

using namespace kalmo::cli;

namespace {

int Usage(const std::string& reason) {
    std::cerr << kPrefix << reason << '\n' << kUsageHint;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(kNoCommand);
    const std::string name = argv[1];
    if (name == "-h" || name == "--help" || name == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (name == "keygen") {
#ifdef KALMO_HAVE_KEYGEN
        return kalmo::RunKeygen(argc - 1, argv + 1);
#else
        std::cerr << kPrefix << kKeygenUnavailable << '\n';
        return kExitFailure;
#endif
    }
    Command command;
    if (name == "encrypt") {
        command = Command::Encrypt;
    } else if (name == "decrypt") {
        command = Command::Decrypt;
    } else if (name == "keys") {
        command = Command::Keys;
    } else {
        return Usage(std::string(kUnknownCommand) + name);
    }

    CliArguments args;
    std::string reason;
    if (!args.Parse(command, argc - 1, argv + 1, reason)) return Usage(reason);
    if (args.help) {
        std::cout << kUsage;
        return kExitOk;
    }
    switch (command) {
        case Command::Encrypt: return RunEncrypt(args);
        case Command::Decrypt: return RunDecrypt(args);
        case Command::Keys: return RunKeys(args);
    }
    return kExitFailure;
}
