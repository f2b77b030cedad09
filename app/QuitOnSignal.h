// Ends the run in order when the session asks the program to stop (SIGTERM
// at logout, SIGINT, SIGHUP): the main window closes as if the user closed
// it, so the seed file is still written.
#pragma once

namespace kalmo {

// Needs a QCoreApplication. True when the signals were taken over.
bool QuitOnTerminationSignals();

}  // namespace kalmo
