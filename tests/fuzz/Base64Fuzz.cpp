// Base64 text from outside through the codec, and the codec's own output
// back through it.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "armour/CBase64.h"
#include "support/Base64Text.h"

namespace kalmo::fuzz {

void Base64Decode(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    const std::size_t cutChoice = in.Byte();
    const std::string_view text = in.Rest();

    CBase64 codec;
    std::size_t significant = 0;
    for (const char c : text) significant += (c != '\r' && c != '\n') ? 1 : 0;
    const std::string bytes = BytesOf(text);
    FuzzCheck(bytes.size() <= significant / 4 * 3, "decoding gives at most 3 bytes per 4 characters");

    // The same bytes encoded in two calls, the first a multiple of three as
    // the stage before the engine hands them over, read back whole.
    const std::size_t cut = std::min(text.size(), cutChoice * 3);
    FuzzCheck(codec.Reset(), "Reset");
    std::string armour;
    codec.EncodeAppend(text.substr(0, cut), false, armour);
    codec.EncodeAppend(text.substr(cut), false, armour);
    FuzzCheck(armour == Base64Of(text), "encoding in two calls equals one call");
    FuzzCheck(BytesOf(armour) == text, "decoding reverses encoding");
}

}  // namespace kalmo::fuzz
