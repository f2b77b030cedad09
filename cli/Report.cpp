/*
 * Formats messages for standard error. Every line of the text gets kPrefix, and lines after the
 * first also get a two-blank indent. Trailing blanks and tabs are dropped, control characters are
 * escaped, and each line ends with a LF. Report writes the result to standard error and ignores
 * any write failure.
 */
#include "cli/Report.h"

#include <unistd.h>

#include "cli/CliTexts.h"
#include "cli/OutputFile.h"
#include "cli/TerminalText.h"

namespace kalmo::cli {
namespace {

constexpr std::string_view kContinuation = "  ";
constexpr std::string_view kTrailingBlanks = " \t";

std::string_view WithoutTrailingBlanks(std::string_view line) {
    const std::size_t end = line.find_last_not_of(kTrailingBlanks);
    // A line of nothing but blanks and tabs becomes empty.
    return line.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

}  // namespace

std::string ReportText(std::string_view text) {
    std::string out;
    // Only one final line end is dropped. So "a\n" gives one line, while "a\n\nb" gives three, the
    // middle one empty.
    if (text.ends_with('\n')) text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
    for (bool first = true;; first = false) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // This removes the CR of a CR LF inside the text, before escaping would turn it into
        // visible text.
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.append(kPrefix);
        if (!first) out.append(kContinuation);
        out += EscapeControls(WithoutTrailingBlanks(line));
        out += '\n';
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

void Report(std::string_view text) {
    int error = 0;
    (void)WriteAll(STDERR_FILENO, ReportText(text), error);
}

}  // namespace kalmo::cli
