// The armoured block: the text form in which an encrypted message travels.
//
//   "--Begin Kalmo 1.1--" CR LF <Base64 body> CR LF "--End Kalmo Mail--"
//
// The body is the codec's layout (76-character lines, each full line ended by
// CR LF), so a body whose last line is full leaves an empty line before the
// end line. Nothing follows the end line.
//
// Finding a block in pasted text is lenient about what mail, chat and editors
// do to it: any version text after "Begin Kalmo", either marker's "--"
// turned into an en dash or an em dash (UTF-8, or the single bytes of the
// Windows code page), anything standing before a marker on its line (a quote
// prefix, indentation, the last Base64 text a reflow joined to it), line ends
// of CR LF, LF or CR alone, and a marker whose words a reflow broke over one
// line break (a gap: blanks, at most one line end, and after it a quote
// prefix). A begin line may carry the first Base64 text after its closing
// dash, where a reflow joined it. The body's lines are cleaned while they are
// read (LineCleaner.h); the finder only says where the body lies. Pure
// functions on bytes: nothing here fails or throws but an allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmo {

inline constexpr std::string_view kArmourBeginLine = "--Begin Kalmo 1.1--";
inline constexpr std::string_view kArmourEndLine = "--End Kalmo Mail--";
// The words a block search looks for after a dash, with a gap between two.
inline constexpr std::string_view kArmourBeginWord = "Begin";
inline constexpr std::string_view kArmourNameWord = "Kalmo";
inline constexpr std::string_view kArmourEndWord = "End";
inline constexpr std::string_view kArmourMailWord = "Mail";
// The longest gap between two words of a marker: blanks, one line end, a
// quote prefix.
inline constexpr std::size_t kArmourGapMax = 64;
// The longest version text a begin line's closing dash is looked for after.
inline constexpr std::size_t kArmourVersionMax = 32;
// The window's cheaper test for "this text may hold a block" (no blank),
// its dash in any of the forms a marker may carry.
inline constexpr std::string_view kArmourHint = "--Begin Kalmo";
// The longest dash a marker may carry (an en or em dash in UTF-8), and the
// longest end line: dash, words, dash.
inline constexpr std::size_t kArmourDashMax = 3;
inline constexpr std::size_t kArmourEndMarkerMax = kArmourDashMax + kArmourEndWord.size() + kArmourGapMax +
                                                   kArmourNameWord.size() + kArmourGapMax + kArmourMailWord.size() +
                                                   kArmourDashMax;

// Whether text starts with what is looked for: Maybe when it ends first.
enum class MarkerMatch { No, Yes, Maybe };

// Where the body of the first block in a text lies: [bodyBegin, bodyEnd).
struct ArmouredBlock {
    bool found = false;
    std::size_t bodyBegin = 0;  // just after the begin line's closing dash, or else at its line end
    std::size_t bodyEnd = 0;    // the first character of the end line's dash
};

// The first block of text: the first begin marker (a dash, "Begin", a gap,
// "Kalmo", a gap) whose line reads as a begin line (BeginLineRest), and the
// first end line after it (a dash, "End", a gap, "Kalmo", a gap, "Mail", a
// dash), read as LineCleaner reads a body. Case-sensitive.
ArmouredBlock FindArmouredBlock(std::string_view text) noexcept;

// The body text of the first block (with its line breaks, not cleaned), or
// an empty view when there is none.
std::string_view ArmouredBody(std::string_view text) noexcept;

// Where a begin marker lies in a text: its dash starts at `at`, and `size`
// bytes take it to the end of "Kalmo", which a gap follows.
struct ArmourMarker {
    bool found = false;
    std::size_t at = 0;
    std::size_t size = 0;
};

// The first begin marker of text, searched from `from` on.
ArmourMarker FindBeginMarker(std::string_view text, std::size_t from = 0) noexcept;

// How many bytes at the end of a text searched in vain may still be the start
// of a begin marker that the next text completes (with the byte after it
// that must start a gap).
inline constexpr std::size_t kBeginMarkerTail =
    kArmourDashMax + kArmourBeginWord.size() + kArmourGapMax + kArmourNameWord.size() + 1;

// True when text holds a dash followed by "Begin", a gap and "Kalmo" (no
// blank needed after it): the window's test for a text that may hold a block.
bool HoldsArmourHint(std::string_view text) noexcept;

// How a begin line goes on after its marker words, read from just after
// "Kalmo" (a gap comes first):
//   Body       the version and its closing dash follow: the body starts `at`
//              bytes on, just after the dash (the rest of that line, maybe a
//              joined Base64 text, is the body's);
//   ToLineEnd  the version stands on the marker's line without a closing
//              dash to be seen: the body starts at the line end (LineEndAt)
//              of the text `at` bytes on, the rest of the line unread, so
//              any version text is accepted;
//   NoBlock    the marker's words end their line and no version with a
//              closing dash follows: not a begin line;
//   NeedMore   the text ends before this can be told (never with atEnd).
enum class BeginLineRest { Body, ToLineEnd, NoBlock, NeedMore };
BeginLineRest ReadBeginLineRest(std::string_view rest, bool atEnd, std::size_t& at) noexcept;

// The first line end of text: Yes with `at` on its last character (a CR LF's
// LF, or a CR or LF alone); Maybe when text ends first or ends on a CR that
// an LF may follow (never with atEnd for the CR; `at` then says how many
// bytes hold no line end); No only with atEnd when there is none.
MarkerMatch LineEndAt(std::string_view text, bool atEnd, std::size_t& at) noexcept;

// Whether text starts with an end line (dash, "End", gap, "Kalmo", gap,
// "Mail", dash). Maybe: text is too short to tell (it ends inside what could
// be one); size: the end line's bytes on Yes.
MarkerMatch EndMarkerAt(std::string_view text, std::size_t& size) noexcept;

// The size of the marker dash (in any of its forms) that ends just before
// `at` in text, or 0.
std::size_t MarkerDashBefore(std::string_view text, std::size_t at) noexcept;

// Whether text starts with a dash and "End": the start of an end line,
// whether or not the rest of one follows.
bool StartsEndMarker(std::string_view text) noexcept;

// A block is built in place, its body arriving in pieces: begin line, an
// empty line, body, an empty line, end line. Each marker stands in a
// paragraph of its own, so a program that reflows paragraphs joins neither
// to the Base64 text; a reader that drops line ends in the body reads it as
// before. BeginArmour, then the body's pieces appended, then EndArmour,
// told whether the body's last line was ended already (a full last line).
void BeginArmour(std::string& block);
void EndArmour(std::string& block, bool bodyEndsLine);

}  // namespace kalmo
