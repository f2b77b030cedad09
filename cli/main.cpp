// kalmo: the command line on the window-free commands.
#include "cli/CommandLine.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    kalmo::HardenProcess();  // before anything is opened or read
    return kalmo::cli::RunCommandLine(argc, argv);
}
