// What counts as plain text in a name that came from outside (a key file's
// owner line, a recipient, a subject): a character that is read as an
// instruction by a terminal or a text layout engine is not plain. These are
// the C0 controls, DEL, the C1 controls (U+0080 to U+009F) and the
// formatting characters that reorder text on screen (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), which can make a name or a
// fingerprint read other than it is. Pure functions, callable from any
// thread; nothing throws.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalmo {

// One step of UTF-8 decoding at the front of text.
struct Utf8Step {
    enum class Kind {
        Valid,       // a well-formed sequence of `length` bytes (no overlong form, no surrogate)
        Invalid,     // the first byte starts no well-formed sequence; length is 1
        Incomplete,  // text ends inside what could still become a sequence
    };
    Kind kind = Kind::Invalid;
    std::size_t length = 1;
    char32_t codePoint = 0;  // Valid only
};
Utf8Step DecodeUtf8(std::string_view text) noexcept;

bool IsValidUtf8(std::string_view text) noexcept;

// C0 (U+0000 to U+001F), DEL, C1 (U+0080 to U+009F).
constexpr bool IsControlCodePoint(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The characters that change the direction text is laid out in.
constexpr bool IsBidiFormatting(char32_t c) noexcept {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

enum class PlainTextFault {
    None,
    NotUtf8,        // a byte sequence that is not UTF-8
    Control,        // a control character (C0, DEL, C1)
    BidiFormatting  // a character that reorders the text around it
};

// The first fault of text, and the byte offset where it starts.
struct PlainTextCheck {
    PlainTextFault fault = PlainTextFault::None;
    std::size_t at = 0;
};
PlainTextCheck CheckPlainText(std::string_view text) noexcept;

}  // namespace kalmo
