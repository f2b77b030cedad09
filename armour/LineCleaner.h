// LineCleaner: reads the body of an armoured block as mail, chat and editors
// leave it, and hands on the text the Base64 codec would have had from the
// block as it was written. It drops
//   - at the start of a line: a quote prefix and indentation, any mix of ">",
//     blanks, tabs, no-break spaces (U+00A0 in UTF-8, 0xA0 in Latin-1),
//     zero-width spaces and joiners (U+200B to U+200D) and byte order marks
//     (U+FEFF);
//   - inside and at the end of a line: the same white space (not ">"), where
//     a reflow joined two lines or broke a long one;
// and it takes CR LF, LF and CR alone each as one line end. Nothing else is
// dropped: any other character outside the Base64 alphabet is handed on, so
// the codec and the engine meet real damage as before, and the first line
// that holds one is noted (counted in the pasted text, from 1). The body
// ends at the end line (a dash, "End", "Kalmo", "Mail", a dash, its words
// maybe broken over one line end; ArmouredBlock.h), wherever it stands on
// its line.
//
// It works on a stream: the text comes in pieces cut anywhere, and each call
// says what to do with the front of the unread text. Bytes it cannot judge
// yet (the start of a multi-byte character or of the end line) stay unread,
// at most kMaxUndecided of them. Lines that need no cleaning are passed over
// many bytes at a time.
//
// One cleaner per body, on one thread. Pure: no allocation, nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "armour/ArmouredBlock.h"

namespace kalmo {

// The most bytes a cleaner leaves unread at the front of its text.
inline constexpr std::size_t kMaxUndecided = kArmourEndMarkerMax;

// What to do with the front of the unread text.
struct CleanStep {
    enum Kind : std::uint8_t {
        Keep,      // hand on the first `size` bytes as they are, then read on after them
        Skip,      // drop the first `size` bytes, then read on after them
        EndLine,   // the end line starts at the front: the body is over
        NeedMore,  // nothing more can be told from this text: come back with more
    };
    Kind kind = NeedMore;
    std::size_t size = 0;
};

class LineCleaner {
public:
    // beginLine: the line of the pasted text the body starts on (the begin
    // line, whose line end is the body's first character), counted from 1.
    explicit LineCleaner(std::size_t beginLine = 1) noexcept : line(beginLine) {}

    // The step for the front of `text`, the body's unread rest: it starts
    // where the last Keep or Skip ended (or with the body). atEnd: no text
    // follows, so nothing is left undecided; NeedMore then means the text
    // ends before the end line.
    CleanStep Next(std::string_view text, bool atEnd) noexcept;

    // The first line that holds a character outside the Base64 alphabet after
    // cleaning, or 0 when none did.
    std::size_t ForeignLine() const noexcept { return foreignLine; }
    // Characters of the Base64 alphabet and "=" handed on.
    std::uint64_t Base64Chars() const noexcept { return base64Chars; }
    // The line the first of them stood on, or 0 before there is one.
    std::size_t FirstBase64Line() const noexcept { return firstBase64Line; }
    // The first line where an end line starts (a dash, "End") but does not
    // go on as one, or 0: where a reflow may have broken it apart.
    std::size_t BrokenEndLine() const noexcept { return brokenEndLine; }

private:
    CleanStep AtLineStart(std::string_view text, bool atEnd) noexcept;
    CleanStep InLine(std::string_view text, bool atEnd) noexcept;
    CleanStep Blanks(std::string_view text, bool atEnd) noexcept;
    CleanStep LineEnd(std::string_view text, bool atEnd) noexcept;
    CleanStep Foreign(std::size_t size, bool high) noexcept;

    std::size_t line;
    std::size_t foreignLine = 0;
    std::size_t firstBase64Line = 0;
    std::size_t brokenEndLine = 0;
    std::uint64_t base64Chars = 0;
    bool lineStart = false;      // the front starts a line
    bool afterHigh = false;      // the byte before the front is a non-ASCII character's
};

// Counts the line ends of a text read in pieces: CR LF, LF and CR alone
// each end one line, also when a piece ends between the CR and the LF.
class LineCount {
public:
    void Add(std::string_view text) noexcept;
    std::size_t Ends() const noexcept { return ends; }

private:
    std::size_t ends = 0;
    bool afterCr = false;
};

}  // namespace kalmo
