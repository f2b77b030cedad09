#include "cli/CommandLine.h"

#include <iostream>
#include <string>

#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliTexts.h"
#include "cli/KeyCommands.h"
#include "cli/KeygenCommand.h"

namespace kalmo::cli {

int RunCommandLine(int argc, char** argv) {
    CliArguments args;
    std::string reason;
    const bool parsed = args.Parse(argc, argv, reason);
    const bool keygen = args.command == Command::Keygen;
    if (!parsed) {
        std::cerr << (keygen ? kKeygenPrefix : kPrefix) << reason << '\n' << (keygen ? kKeygenUsage : kUsageHint);
        return kExitUsage;
    }
    if (args.help) {
        std::cout << (keygen ? kKeygenUsage : kUsage);
        return kExitOk;
    }
    switch (args.command) {
        case Command::Encrypt: return RunEncrypt(args);
        case Command::Decrypt: return RunDecrypt(args);
        case Command::Keys: return RunKeys(args);
        case Command::Keygen: return RunKeygen(args);
        case Command::Export: return RunExport(args);
        case Command::Import: return RunImport(args);
        case Command::None: break;
    }
    return kExitFailure;
}

}  // namespace kalmo::cli
