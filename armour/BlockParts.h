// A block in parts: a message too long for one message of a chat travels as
// numbered parts, each a block of its own whose begin line carries a tag:
//
//   "--Begin Kalmo 1.1-part-" <number> "/" <total> "-" <id> "--" CR LF
//   CR LF
//   <its share of the Base64 text, in lines of 76 characters, each ended by CR LF>
//   CR LF
//   "--End Kalmo Mail--"
//
// number and total in decimal without leading zeros, 1 <= number <= total,
// 2 <= total <= kMaxParts; id: kPartIdChars characters of the RFC 4648
// Base32 alphabet, the first bits of the SHA-256 of the whole Base64 text,
// which tells the parts of different messages apart and draws nothing from
// a random generator. Each share but the last is a multiple of 4 characters
// long, so the shares in the order of their numbers are the Base64 text of
// the whole block; no share takes exactly two lines where that can be
// helped (a program that fills paragraphs changes such a pair of lines).
// The tag holds no blank and no "--", so a begin line of a part is found as
// any other (quote prefixes, dashes turned into en or em dashes, a marker
// broken over a line end).
//
// A message that fits in one part is written whole, as ever.
//
// Pure functions on bytes: nothing here throws but an allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "armour/ArmouredBlock.h"

namespace kalmo {

// The version text of a part's begin line is kPartVersion, kPartWord, the tag.
inline constexpr std::string_view kPartVersion = "1.1";
inline constexpr std::string_view kPartWord = "-part-";
inline constexpr std::size_t kPartIdChars = 6;
inline constexpr std::size_t kMaxParts = 999;
inline constexpr std::size_t kMaxPartDigits = 3;
// The longest version text of a part is read like any other.
static_assert(kPartVersion.size() + kPartWord.size() + 2 * kMaxPartDigits + 2 + kPartIdChars <= kArmourVersionMax,
              "a part's begin line is found as any begin line");
// The Base64 characters of a part's full line.
inline constexpr std::size_t kPartLineChars = 76;

// What a part takes besides its Base64 lines and their CR LFs, when its
// total has `digits` digits: begin line, CR LF, the empty line after it,
// the empty line before the end line, the end line.
constexpr std::size_t PartFrameChars(std::size_t digits) {
    const std::size_t beginLine = std::string_view("--Begin Kalmo ").size() + kPartVersion.size() + kPartWord.size() +
                                  digits + 1 + digits + 1 + kPartIdChars + 2;
    return beginLine + 2 + 2 + 2 + kArmourEndLine.size();
}

// The smallest part size: room for the frame of the longest tag and one
// full Base64 line.
inline constexpr std::size_t kMinPartChars = PartFrameChars(kMaxPartDigits) + kPartLineChars + 2;
// The largest part size; a larger one asked for is taken as this one. With
// kMaxParts parts it bounds what a reader of parts holds (16 MiB).
inline constexpr std::size_t kMaxPartChars = 16384;

// What goes between two parts written or shown together: an empty line.
inline constexpr std::string_view kPartSeparator = "\r\n\r\n";

enum class SplitFault {
    None,
    NotABlock,     // the text is not a whole block as this program writes it
    PartTooSmall,  // maxChars is below kMinPartChars
    TooManyParts,  // the block would need more than kMaxParts parts of that size
};

struct BlockSplit {
    SplitFault fault = SplitFault::None;
    std::string id;                  // the parts' id; empty when the block stays whole
    std::vector<std::string> parts;  // one (the block, whole) or 2 to kMaxParts
};

// Whether parts of at most maxChars characters can be made at all.
SplitFault PartSizeFault(std::size_t maxChars) noexcept;

// Cuts a whole block as this program writes it (CR LF line ends) into parts
// of at most maxChars characters each (every byte counted, CR and LF too),
// each part a text of its own. A block of at most maxChars comes back whole.
BlockSplit SplitBlock(std::string_view block, std::size_t maxChars);

// A part's tag as its begin line carries it.
struct PartTag {
    std::size_t number = 0;
    std::size_t total = 0;
    std::string id;
};

// Reads the version text of a begin line (what stands between the gap after
// "Kalmo" and the closing dash) as a part's: false when it is not one.
bool ReadPartTag(std::string_view version, PartTag& tag);

// Whether the first block of a text is a part, as a reader of the text in
// pieces finds it: the first begin marker whose line reads as a begin line
// (ArmouredBlock.h). from: where to search on (kept between calls as more
// text arrives); atEnd: the text is whole.
enum class FirstBlock { NeedMore, NoPart, Part };
FirstBlock FindFirstPart(std::string_view text, bool atEnd, std::size_t& from, PartTag& tag);

// A stretch of the joined block's lines and the line of the pasted text the
// first of them stood on.
struct LineSpan {
    std::size_t joinedLine = 0;
    std::size_t pastedLine = 0;
};

enum class JoinFault {
    None,
    NotParts,      // the first block of the text is not a part
    Missing,       // parts with these numbers were not found
    PastedTwice,   // one number with two different Base64 texts
    TotalsDiffer,  // a part of the same id names another total
};

struct JoinedParts {
    JoinFault fault = JoinFault::None;
    std::size_t total = 0;             // as the first part found names it
    std::vector<std::size_t> missing;  // Missing: the numbers, ascending
    std::size_t part = 0;              // PastedTwice, TotalsDiffer: the part at fault
    std::size_t partTotal = 0;         // TotalsDiffer: the total that part names
    std::string block;                 // None: the whole block the parts make
    std::vector<LineSpan> lines;       // None: where the block's lines were pasted
};

// Gathers the parts of the first block of text (a part) with its id, from
// anywhere in the text and in any order, passing over everything else
// (text between parts, whole blocks, parts of other ids), and joins their
// bodies, as pasted, in the order of their numbers between one begin line
// and one end line: a block the ordinary reader reads, every check of it
// still applying. A part pasted twice with the same Base64 text counts once.
JoinedParts JoinParts(std::string_view text);

// The line of the pasted text a line of the joined block stood on.
std::size_t PastedLine(const std::vector<LineSpan>& lines, std::size_t joinedLine) noexcept;

}  // namespace kalmo
