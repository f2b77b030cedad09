/*
 * Parses the arguments once, then takes one of three paths in order: a usage error on standard
 * error with status kExitUsage, a version or help text on standard output, or the chosen command's
 * Run function, whose status is returned as it is.
 */
#include "cli/CommandLine.h"

#include <string>

#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliTexts.h"
#include "cli/KeyCommands.h"
#include "cli/KeygenCommand.h"
#include "cli/Report.h"
#include "platform/Version.h"

namespace kalmo::cli {

int RunCommandLine(int argc, char** argv) {
    CliArguments args;
    std::string reason;
    const bool parsed = args.Parse(argc, argv, reason);
    // Found before the parse result is checked, so that a failed keygen parse shows the keygen
    // usage and not the general hint.
    const bool keygen = args.command == Command::Keygen;
    if (!parsed) {
        Report(reason + '\n' + (keygen ? kKeygenUsage : kUsageHint));
        return kExitUsage;
    }
    if (args.version) return PrintToStandardOutput(std::string(kProgramName) + ' ' + kVersion + '\n');
    if (args.help) return PrintToStandardOutput(keygen ? kKeygenUsage : kUsage);
    switch (args.command) {
        case Command::Encrypt: return RunEncrypt(args);
        case Command::Decrypt: return RunDecrypt(args);
        case Command::Keys: return RunKeys(args);
        case Command::Keygen: return RunKeygen(args);
        case Command::Export: return RunExport(args);
        case Command::Import: return RunImport(args);
        case Command::Verify: return RunVerify(args);
        case Command::Backup: return RunBackup(args);
        case Command::Restore: return RunRestore(args);
        // Command::None falls through to kExitFailure, as would any value the switch does not
        // name.
        case Command::None: break;
    }
    return kExitFailure;
}

}  // namespace kalmo::cli
