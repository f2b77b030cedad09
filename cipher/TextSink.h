// Where the cipher engine hands the text of a message as it is decrypted:
// one call per piece, on the thread that called the engine, each piece at
// most kTextPiece bytes. The view is valid only during the call. Returning
// false refuses the text: the engine stops the message there and makes no
// more of it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace kalmo {

using TextSink = std::function<bool(std::string_view text)>;

// The most text one call of a sink is given.
inline constexpr std::size_t kTextPiece = std::size_t{64} << 10;

}  // namespace kalmo
