// Every line `kalmo` writes to standard error goes through here: its own
// reasons, the key folder's warnings and the system's user texts (the
// engine's report of a message's recipients among them).
//
// Every line of a report starts with "kalmo: "; its further lines are
// indented by two spaces after it, so that they read as one report. Line breaks may come as LF or CR LF (the
// engine's texts are made for a message box); on standard error each is one
// LF, and blanks at the end of a line are dropped. Any other control
// character, a name from a crafted message say, is escaped as "\xNN"
// (TerminalText.h).
#pragma once

#include <string>
#include <string_view>

namespace kalmo::cli {

// The bytes Report writes for text, the final LF included.
std::string ReportText(std::string_view text);

// Writes ReportText(text) to standard error. A failure to write there has
// nowhere to be told and is ignored.
void Report(std::string_view text);

}  // namespace kalmo::cli
