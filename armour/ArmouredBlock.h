// The armoured block: the text form in which an encrypted message travels.
//
//   "--Begin Kalmo 1.1--" CR LF <Base64 body> CR LF "--End Kalmo Mail--"
//
// The body is the codec's layout (76-character lines, each full line ended by
// CR LF), so a body whose last line is full leaves an empty line before the
// end line. Nothing follows the end line.
//
// Finding a block in pasted text is lenient about what mail, chat and editors
// do to it: any version text after "Begin Kalmo ", either marker's "--"
// turned into an en dash or an em dash (UTF-8, or the single bytes of the
// Windows code page), anything standing before a marker on its line (a quote
// prefix, indentation), and line ends of CR LF, LF or CR alone. The body's
// lines are cleaned while they are read (LineCleaner.h); the finder only
// says where the body lies. Pure functions on bytes: nothing here fails or
// throws but WrapArmour's allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmo {

inline constexpr std::string_view kArmourBeginLine = "--Begin Kalmo 1.1--";
inline constexpr std::string_view kArmourEndLine = "--End Kalmo Mail--";
// What a block search looks for after a dash: the begin line's word up to and
// including the blank before the version, and the end line's words.
inline constexpr std::string_view kArmourBeginWord = "Begin Kalmo ";
inline constexpr std::string_view kArmourEndWord = "End Kalmo Mail";
// The window's cheaper test for "this text may hold a block" (no blank),
// its dash in any of the forms a marker may carry.
inline constexpr std::string_view kArmourHint = "--Begin Kalmo";
// The longest dash a marker may carry (an en or em dash in UTF-8), and the
// longest end line: dash, words, dash.
inline constexpr std::size_t kArmourDashMax = 3;
inline constexpr std::size_t kArmourEndMarkerMax = kArmourDashMax + kArmourEndWord.size() + kArmourDashMax;

// Where the body of the first block in a text lies: [bodyBegin, bodyEnd).
struct ArmouredBlock {
    bool found = false;
    std::size_t bodyBegin = 0;  // the line end of the begin line (its LF, or a CR alone)
    std::size_t bodyEnd = 0;    // the first character of the end line's dash
};

// The first block of text: the first begin marker (a dash, then
// "Begin Kalmo "), the line end after it, and the first end line after that
// (a dash, "End Kalmo Mail", a dash), read as LineCleaner reads a body.
// Case-sensitive.
ArmouredBlock FindArmouredBlock(std::string_view text) noexcept;

// The body text of the first block (with its line breaks, not cleaned), or
// an empty view when there is none.
std::string_view ArmouredBody(std::string_view text) noexcept;

// Where a begin marker lies in a text: its dash starts at `at`, and `size`
// bytes take it to the blank before the version.
struct ArmourMarker {
    bool found = false;
    std::size_t at = 0;
    std::size_t size = 0;
};

// The first begin marker of text.
ArmourMarker FindBeginMarker(std::string_view text) noexcept;

// How many bytes at the end of a text searched in vain may still be the start
// of a begin marker that the next text completes.
inline constexpr std::size_t kBeginMarkerTail = kArmourDashMax + kArmourBeginWord.size() - 1;

// True when text holds a dash followed by "Begin Kalmo" (no blank needed):
// the window's test for a text that may hold a block.
bool HoldsArmourHint(std::string_view text) noexcept;

// Whether text starts with an end line. Maybe: text is too short to tell (it
// ends inside what could be one); size: the end line's bytes on Yes.
enum class MarkerMatch { No, Yes, Maybe };
MarkerMatch EndMarkerAt(std::string_view text, std::size_t& size) noexcept;

// Begin line, CR LF, body, CR LF, end line.
std::string WrapArmour(std::string_view body);

// The same block built in place, for a body that arrives in pieces:
// BeginArmour, then the body's pieces appended, then EndArmour.
void BeginArmour(std::string& block);
void EndArmour(std::string& block);

}  // namespace kalmo
