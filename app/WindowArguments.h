// The window's own command line, once QApplication has taken Qt's options
// (-platform, -style, ...):
//
//   kalmoclipboard [--keydir DIR] [-h | --help]
//
// --keydir names the key folder, as it does for `kalmo`; without it the home
// rule (platform/Home.h) decides. Parsing prints nothing: the texts come back
// for main() to print, so that a test sees them.
#pragma once

#include <QStringList>

#include <string>

#include "platform/Home.h"

namespace kalmo {

struct WindowStart {
    HomeDirectories home;  // where the window finds key files and the seed file
    int exitStatus = -1;   // 0 or more: end with this status and open no window
    std::string out;       // for standard output (the help text)
    std::string err;       // for standard error (a usage error or a bad --keydir)
};

// arguments as QCoreApplication::arguments() gives them, the program first.
// A usage error ends with status 2, a --keydir that names no directory
// with 1.
WindowStart ParseWindowArguments(const QStringList& arguments);

inline constexpr const char* kWindowUsage =
    "usage: kalmoclipboard [--keydir DIR]\n"
    "\n"
    "      --keydir DIR   read the key files from DIR, which must exist (default: $KALMO_HOME,\n"
    "                     the program's own directory for a portable copy, or else\n"
    "                     $XDG_DATA_HOME/kalmoclipboard/keys/, ~/.local/share/kalmoclipboard/keys/)\n"
    "  -h, --help         show this text\n";
inline constexpr const char* kWindowPrefix = "kalmoclipboard: ";
inline constexpr const char* kWindowUsageHint = "Try 'kalmoclipboard --help' for its options.\n";

}  // namespace kalmo
