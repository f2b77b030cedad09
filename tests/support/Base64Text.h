// Whole texts through the armour's streaming Base64 codec, and a block made
// round a body, for tests that craft or take apart a message by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "armour/ArmouredBlock.h"
#include "armour/CBase64.h"

namespace kalmo {

// The Base64 text of bytes, in the block's lines of 76 characters and CR LF
// unless noBreaks.
inline std::string Base64Of(std::string_view bytes, bool noBreaks = false) {
    std::string text;
    CBase64().EncodeAppend(bytes, noBreaks, text);
    return text;
}

// The bytes of a Base64 text, as the reader decodes one (CR and LF skipped).
inline std::string BytesOf(std::string_view text) {
    std::string bytes(CBase64::MaxDecoded(text.size()), '\0');
    std::string carry;
    bytes.resize(CBase64::DecodePiece(text, true, carry, reinterpret_cast<std::uint8_t*>(bytes.data())));
    return bytes;
}

// A whole block round a Base64 body, as the writer lays it out.
inline std::string WrapArmour(std::string_view body) {
    std::string block;
    BeginArmour(block);
    block.append(body);
    EndArmour(block, body.ends_with('\n'));
    return block;
}

}  // namespace kalmo
