// Where the program keeps its key files and its seed file: one rule, which
// the window and `kalmo` both ask.
//
//   1. --keydir DIR names the key directory (the seed file then follows the
//      rest of the rule).
//   2. KALMO_HOME=DIR in the environment: key files and seed file in DIR.
//   3. A portable copy: when the executable's directory holds the marker
//      file "kalmo.portable", the seed file or a key file (*.pubrsa,
//      *.privrsa), key files and seed file stay beside the executable.
//   4. Otherwise the user's XDG directories: key files in
//      $XDG_DATA_HOME/kalmoclipboard/keys/ (~/.local/share/... by default),
//      the seed file in $XDG_STATE_HOME/kalmoclipboard/ (~/.local/state/...).
//      A variable that does not hold an absolute path counts as unset.
//
// ResolveHome only decides; it reads nothing but the names in the
// executable's directory and creates nothing. The writers make their
// directory on first need through MakePrivateDirectories. Every function is
// safe to call from any thread; none throws.
#pragma once

#include <string>

namespace kalmo {

inline constexpr const char* kSeedFileName = "zuviruriv.rnd";
inline constexpr const char* kPortableMarkerName = "kalmo.portable";
inline constexpr const char* kPrivateKeyFileExtension = ".privrsa";
inline constexpr const char* kPublicKeyFileExtension = ".pubrsa";
inline constexpr const char* kHomeVariable = "KALMO_HOME";

// Where the seed file lives, and the key files unless --keydir names theirs.
// None: no directory could be found (no HOME, no password entry).
enum class HomeMode { KalmoHome, Portable, Xdg, None };

// What the rule looks at, so that a test can hand it any environment.
struct HomeInputs {
    std::string keyDirOption;         // --keydir; empty when not given
    std::string kalmoHome;            // $KALMO_HOME; empty when unset
    std::string xdgDataHome;          // $XDG_DATA_HOME
    std::string xdgStateHome;         // $XDG_STATE_HOME
    std::string home;                 // $HOME, else the user's password entry
    std::string executableDirectory;  // ExecutableDirectory(); empty when unknown
};

struct HomeDirectories {
    HomeMode mode = HomeMode::None;
    bool keyDirFromOption = false;
    std::string keyDir;   // as --keydir gave it, else ending in "/"; empty when none
    std::string seedDir;  // ending in "/"; empty when none

    // seedDir + "zuviruriv.rnd"; empty without a seedDir.
    std::string SeedFilePath() const;
};

// The inputs of this process: its environment and its executable.
HomeInputs HomeInputsOfThisProcess(std::string keyDirOption = {});

// The rule, on the given inputs.
HomeDirectories ResolveHome(const HomeInputs& inputs);

// ResolveHome(HomeInputsOfThisProcess(keyDirOption)).
HomeDirectories FindHome(std::string keyDirOption = {});

// Key files and seed file both in dir, named outright (a portable folder).
HomeDirectories HomeIn(std::string dir);

// Empty when dir names a directory; else one line for the user,
// "--keydir DIR: " and the system's reason ("No such file or directory",
// "Not a directory").
std::string KeyDirOptionProblem(const std::string& dir);

// Makes dir and each missing directory above it, every one it creates with
// mode 0700 whatever the umask; existing directories are left as they are.
// Returns 0, or the errno of the step that failed (ENOTDIR when a file is
// in the way).
int MakePrivateDirectories(const std::string& dir);

}  // namespace kalmo
