// Where the window's per-user socket lives, so that a second start finds the
// running window:
//
//   $XDG_RUNTIME_DIR/kalmoclipboard.socket when the variable holds an
//   absolute path to a directory of the user's own (not a symbolic link);
//   else <tmp>/kalmoclipboard-<uid>/kalmoclipboard.socket, in a folder made
//   with mode 0700 and checked each time: a real directory (not a symbolic
//   link), owned by the user, open to nobody else.
//
// Empty when neither place is safe, or the path would not fit a local
// socket's address: the window then runs without looking for another.
#pragma once

#include <string>

namespace kalmo {

inline constexpr const char* kInstanceSocketName = "kalmoclipboard.socket";

std::string InstanceSocketPath(const std::string& runtimeDir, const std::string& tmpDir, unsigned uid);

// With $XDG_RUNTIME_DIR, "/tmp" and the process's real user.
std::string InstanceSocketPathOfThisProcess();

}  // namespace kalmo
