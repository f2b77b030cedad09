// Text from a message on its way to a terminal: a recipient name from a
// preamble, a subject, a decrypted text. A crafted message could hold escape
// sequences that clear the screen, move the cursor or retitle the window, so
// control characters are shown as "\xNN" instead: the C0 bytes, DEL, and the
// C1 controls as UTF-8 spells them (C2 80 to C2 9F), which some terminals
// obey as well.
#pragma once

#include <string>
#include <string_view>

namespace kalmo::cli {

// One line (a name, a subject): every control character escaped.
std::string EscapeControls(std::string_view text);

// A text of many lines, escaped piece by piece as it streams to a terminal:
// tab, LF and the CR of a CR LF pair stay as they are (a lone CR would let a
// line be written over). A CR or a C2 byte at the end of a piece waits for
// the next one; Finish gives what still waits.
class TerminalFilter {
public:
    std::string Pass(std::string_view piece);
    std::string Finish();

private:
    std::string held;  // a CR or a C2 byte whose meaning the next byte decides
};

}  // namespace kalmo::cli
