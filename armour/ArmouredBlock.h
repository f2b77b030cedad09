// The armoured block: the text form in which an encrypted message travels.
//
//   "--Begin Kalmo 1.1--" CR LF <Base64 body> CR LF "--End Kalmo Mail--"
//
// The body is the codec's layout (76-character lines, each full line ended by
// CR LF), so a body whose last line is full leaves an empty line before the
// end line. Nothing follows the end line.
//
// Finding a block in pasted text is deliberately lenient about the begin
// line (any version text after "--Begin Kalmo ") and about line ends (CR LF,
// LF, any line length), and strict about everything else: quote marks or
// indentation stay in the body and make it undecodable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmo {

inline constexpr std::string_view kArmourBeginLine = "--Begin Kalmo 1.1--";
inline constexpr std::string_view kArmourEndLine = "--End Kalmo Mail--";
// What a block search looks for: the begin line up to and including the blank
// before the version.
inline constexpr std::string_view kArmourBeginMarker = "--Begin Kalmo ";
// The window's cheaper test for "this text may hold a block" (no blank).
inline constexpr std::string_view kArmourHint = "--Begin Kalmo";

// Where the body of the first block in a text lies: [bodyBegin, bodyEnd).
struct ArmouredBlock {
    bool found = false;
    std::size_t bodyBegin = 0;  // the LF that ends the begin line
    std::size_t bodyEnd = 0;    // the first character of the end line
};

// The first block of text: the first "--Begin Kalmo ", the first LF after
// it, the first "--End Kalmo Mail--" after that LF. Exact bytes, case-sensitive.
ArmouredBlock FindArmouredBlock(std::string_view text) noexcept;

// The body text of the first block (with its line breaks), or an empty view
// when there is none.
std::string_view ArmouredBody(std::string_view text) noexcept;

// Begin line, CR LF, body, CR LF, end line.
std::string WrapArmour(std::string_view body);

// The same block built in place, for a body that arrives in pieces:
// BeginArmour, then the body's pieces appended, then EndArmour.
void BeginArmour(std::string& block);
void EndArmour(std::string& block);

}  // namespace kalmo
