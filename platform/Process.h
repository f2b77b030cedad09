// What both programs do first thing in main(), before they open any file or
// read any secret.
//
// HardenProcess makes the process non-dumpable (no core file, no ptrace
// attach by other processes of the same user, /proc/PID/mem closed to them)
// and sets the core file size limit to zero, soft and hard: a dump of a run
// would hold passphrases, unlocked private keys and session keys. It also
// opens /dev/null on each of the standard descriptors 0, 1 and 2 that was
// closed when the program started, so that no file opened later is taken for
// standard input, output or error, and remembers which ones were closed: a
// command must refuse to write its result to a standard output that was
// closed rather than send it to /dev/null.
//
// Call once from the main thread; safe to call again (it changes nothing
// more). Nothing here fails loudly: a step the system refuses is skipped.
#pragma once

namespace kalmo {

void HardenProcess() noexcept;

// True when descriptor fd (0, 1 or 2) was closed when HardenProcess ran.
bool StandardDescriptorWasClosed(int fd) noexcept;

}  // namespace kalmo
