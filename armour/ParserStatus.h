// The typed outcome of a message parser call (MessageParser::LastStatus),
// for callers that decide on it. Pure values: nothing can fail here.
#pragma once

#include <cstdint>

namespace kalmo {

// The typed status of a parser call. Engine: the status text is the engine's,
// typed by Cipher().LastStatus(); the others are the parser's own
// (MessageParser.h gives their texts).
enum class ParserStatus : std::uint8_t {
    Ok,
    Engine,
    KeychainNotLoaded,
    ExceptionInInit,
    ExceptionInScramble,
    ExceptionInDescramble,
};

}  // namespace kalmo
