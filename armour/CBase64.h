// CBase64: the streaming Base64 codec of the armour (RFC 2045 alphabet, "="
// padding). A message is encoded over several calls; the line position runs on
// across them, so the joined pieces form one text of 76-character lines, each
// full line followed by CR LF, with "=" only where the bytes of a call do not
// fill the last group. Callers therefore pass multiples of three bytes to every
// call but the last.
//
// Decoding ignores CR and LF wherever they stand (also inside a group) and
// reads the rest as one line of Base64. Damaged text is not reported: it
// decodes to fewer bytes (decoding stops at the first character outside the
// alphabet, after a group ended by "=", and drops an incomplete last group),
// and the cipher engine above finds the damage.
//
// Nothing fails here but an allocation, which throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalmo {

// Whether c is one of the codec's characters: the alphabet or "=".
bool IsBase64Char(char c) noexcept;

class CBase64 {
public:
    static constexpr int kGroupsPerLine = 19;  // 76 characters

    CBase64() = default;
    ~CBase64() = default;

    // Starts a new message: the next character begins a line. Always true.
    bool Reset();

    // Appends the Base64 text of bytes to out, with CR LF after every 19th
    // group of the message unless noBreaks (the line position still advances
    // then). An empty input appends nothing and leaves the line position
    // alone.
    void EncodeAppend(std::string_view bytes, bool noBreaks, std::string& out);

    // The room DecodePiece needs for a piece of n characters.
    static constexpr std::size_t MaxDecoded(std::size_t n) { return (n + 3) / 4 * 3 + 4; }

    // Decodes the next piece of a text cut anywhere, in one pass: CR and LF
    // are skipped wherever they stand. carry holds the characters (0..3) of
    // the group the pieces before left open and gets those this piece leaves
    // open; with final, an open group is dropped and carry emptied. The
    // characters of its whole groups decode up to its first group that is
    // not four alphabet characters (after the bytes of an "=" group), the
    // rest of them dropped: a text cut into pieces decodes as the whole
    // text does. Writes to out, which has room for MaxDecoded(text.size())
    // bytes, and returns the bytes written. Never fails.
    static std::size_t DecodePiece(std::string_view text, bool final, std::string& carry, std::uint8_t* out);

    // Groups already written on the current line (0..18).
    int GroupCount() const { return groupCount; }

private:
    std::int32_t groupCount = 0;
};

}  // namespace kalmo
