// The whole `kalmo` program but its main(): parses the command line
// (CliArguments), prints a help text or a usage error, or runs the command.
// Returns the exit status (CliTexts.h): 2 on a usage error, with the reason
// and a hint (keygen: its usage line) on standard error.
#pragma once

namespace kalmo::cli {

int RunCommandLine(int argc, char** argv);

}  // namespace kalmo::cli
