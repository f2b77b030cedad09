// The cleartext of a message: what is compressed and encrypted, and what
// decrypting gives back.
//
//   filler LF  content type LF  transfer encoding LF  subject LF  text
//
// The filler (0..511 bytes, neither 0x00 nor 0x0A) only varies the
// cleartext's length and first bytes; the two content lines are tokenised
// (armour/MimeTokenTable.h); the subject is one trimmed line. A reader skips
// the first three lines, keeps the fourth as the subject and the rest as the
// text. Pure functions; no exception leaves them but an allocation's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "road/RoadMessages.h"

namespace kalmo {

// The lines before the text, each ended by an LF.
inline constexpr int kCleartextHeadLines = 4;

// The longest head line a reader takes, its LF not counted. Our filler is at
// most 511 bytes, the two content lines a few tokens, a subject one line;
// the first line has room to carry a signature too (a 16384-bit signature in
// Base64 with its prefix, address and fingerprint is about 3.2 KiB). A line
// past this is no real message's, and is not held.
inline constexpr std::size_t kMaxHeadLineBytes = 8192;

// The cleartext layout above; the subject is trimmed here.
std::string BuildCleartext(std::string_view filler, std::string_view subject, std::string_view text);

// A filler of 0..511 bytes from 0x01..0xFF except 0x0A, drawn from a simple
// generator seeded with seed. The bytes carry no meaning.
std::string MakeFiller(std::uint32_t seed);

// How much a message's first line varies the length of its block.
//   Random   a random filler (MakeFiller; a signature's padding of 0..255
//            bytes): a block's length tells its text's only to within about
//            680 characters of Base64, the filler's range;
//   Compact  no filler and no padding: the block is up to 690 characters
//            shorter (about 340 on average), and its length tells the length
//            of the compressed text to within one cipher block (16 bytes).
enum class Filler { Random, Compact };

// Removes blanks, tabs, CR, LF, vertical tabs and form feeds at both ends.
std::string TrimSubject(std::string_view subject);

// Why a subject, once trimmed, cannot head a message: a CR or LF left in it
// (SubjectLineBreak; it would move the text's first line into the head) or
// more bytes than a reader takes (SubjectTooLong); else None. Both front
// ends ask this before anything else is asked of the user.
RoadMessage SubjectRefusal(std::string_view subject);

}  // namespace kalmo
