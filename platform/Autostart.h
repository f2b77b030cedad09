// Starting the desktop program at login: an autostart entry in the user's
// XDG configuration directory ($XDG_CONFIG_HOME/autostart/, else
// ~/.config/autostart/; a variable that is not an absolute path counts as
// unset), named after the program's desktop entry and starting it the same
// way ("Exec=kalmoclipboard").
//
// The entry is written whole or not at all (a new file renamed over the old
// one), readable by all and writable by its owner (0644). Turning the start
// at login off removes only an entry this program wrote, byte for byte: an
// entry the user wrote by hand under the same name stays.
#pragma once

#include <string>

namespace kalmo {

inline constexpr const char* kAutostartFileName = "kalmoclipboard.desktop";

// The entry's whole text.
const std::string& AutostartEntryText();

// The entry's path for the given $XDG_CONFIG_HOME and $HOME; empty when
// neither is an absolute path.
std::string AutostartFilePath(const std::string& xdgConfigHome, const std::string& home);
// ... for this process's environment (HOME, else the password entry).
std::string AutostartFilePathOfThisProcess();

enum class AutostartStep { Done, NoDirectory, MakeDirectory, Write, Remove };

struct AutostartResult {
    AutostartStep step = AutostartStep::Done;
    int error = 0;  // errno of the failed step
    bool Failed() const noexcept { return step != AutostartStep::Done; }
};

// Writes the entry at path (making its directory when missing), or, when
// !wanted, removes the entry written there earlier. An empty path fails
// with NoDirectory.
AutostartResult SetAutostartEntry(const std::string& path, bool wanted);

}  // namespace kalmo
