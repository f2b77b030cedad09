/*
 * Decodes UTF-8 one sequence at a time and builds two whole-string checks on that. IsValidUtf8
 * asks only for well-formed UTF-8. CheckPlainText also refuses control and bidi formatting code
 * points, and it reports the byte offset of the first fault. Both walk forward by the length
 * DecodeUtf8 returns and stop at the first step that is not Valid.
 */
#include "keys/PlainText.h"

namespace kalmo {

namespace {

constexpr bool IsContinuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

}  // namespace

Utf8Step DecodeUtf8(std::string_view text) noexcept {
    Utf8Step step;
    // Empty input gives Incomplete with length 0, so a loop advancing by length would not move;
    // both callers test for empty before decoding.
    if (text.empty()) {
        step.kind = Utf8Step::Kind::Incomplete;
        step.length = 0;
        return step;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {Utf8Step::Kind::Valid, 1, lead};
    std::size_t length = 0;
    char32_t code = 0;
    // The second byte's bounds exclude overlong forms, surrogates and code
    // points past U+10FFFF (RFC 3629, table 3-7 of the Unicode standard).
    unsigned char low = 0x80, high = 0xBF;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF would pass
    // U+10FFFF, so they fall through to Invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return step;  // Invalid, one byte
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Incomplete takes the whole remaining text as its length: E2 82 at the end of text gives
        // length 2.
        if (i >= text.size()) return {Utf8Step::Kind::Incomplete, text.size(), 0};
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the second byte has the narrowed range; later bytes need only the 10xxxxxx pattern.
        // Example: E0 9F 80 fails here because 9F is below A0, which would be an overlong form.
        const bool inRange = i == 1 ? (c >= low && c <= high) : IsContinuation(c);
        if (!inRange) return step;
        code = (code << 6) | (c & 0x3F);
    }
    return {Utf8Step::Kind::Valid, length, code};
}

bool IsValidUtf8(std::string_view text) noexcept {
    while (!text.empty()) {
        const Utf8Step step = DecodeUtf8(text);
        if (step.kind != Utf8Step::Kind::Valid) return false;
        text.remove_prefix(step.length);
    }
    return true;
}

PlainTextCheck CheckPlainText(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = DecodeUtf8(text.substr(at));
        if (step.kind != Utf8Step::Kind::Valid) return {PlainTextFault::NotUtf8, at};
        if (IsControlCodePoint(step.codePoint)) return {PlainTextFault::Control, at};
        if (IsBidiFormatting(step.codePoint)) return {PlainTextFault::BidiFormatting, at};
        at += step.length;
    }
    return {};
}

}  // namespace kalmo
