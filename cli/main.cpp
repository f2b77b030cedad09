// kalmo: the command line on the window-free commands.
#include "cli/CommandLine.h"

int main(int argc, char** argv) { return kalmo::cli::RunCommandLine(argc, argv); }
