// Text from outside on its way to a terminal: a recipient name from a
// preamble, a subject, a decrypted text, an owner or address from a key
// file or a pasted key. A crafted text could hold escape sequences that
// clear the screen, move the cursor or retitle the window, or formatting
// characters that make it read backwards, so these are shown as "\xNN" (one
// for each of their bytes) instead: the C0 controls, DEL, the C1 controls
// as UTF-8 spells them (C2 80 to C2 9F), which some terminals obey as well,
// and the bidi formatting characters (keys/PlainText.h). A byte 0x80 to
// 0x9F that is no part of a UTF-8 character is a C1 control to a terminal
// that reads bytes, so it is escaped too; in a text that is not UTF-8 at
// all, every such byte is.
//
// Every line the command line writes to a terminal goes through here.
#pragma once

#include <string>
#include <string_view>

namespace kalmo::cli {

// One line (a name, a subject): every control character escaped.
std::string EscapeControls(std::string_view text);

// A text of many lines, escaped piece by piece as it streams to a terminal:
// tab, LF and the CR of a CR LF pair stay as they are (a lone CR would let a
// line be written over). A CR, or the start of a UTF-8 character, at the end
// of a piece waits for the next one; Finish gives what still waits. Once a
// byte that is not UTF-8 has passed, the text is taken as not UTF-8.
class TerminalFilter {
public:
    std::string Pass(std::string_view piece);
    std::string Finish();

private:
    std::string held;  // a CR or a partial character whose meaning the next bytes decide
    bool notUtf8 = false;
};

// A whole text of lines (a report for standard output) as TerminalFilter
// passes it.
std::string EscapeLines(std::string_view text);

}  // namespace kalmo::cli
