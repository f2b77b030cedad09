// How the road reads the status texts of the message parser and the cipher
// engine: every comparison of such a text the road makes is here, so that
// the road's decisions can move to a typed engine status in one place. The
// road's own verdicts come out typed (RoadMessage); the texts the user sees
// are made from them by RoadMessageText.
//
// Pure functions of their arguments; no exception leaves them.
#pragma once

#include <string>

#include "road/RoadMessages.h"

namespace kalmo {

// True when a Scramble call left status saying it went well.
bool ScrambleOk(const std::string& status) noexcept;

// True when a decrypt run stops after a Descramble call that left status: the
// three engine texts the user is told about, and the parser's own failures
// (a chunk the parser lost would leave a hole in the text).
bool EndsDecryptRun(const std::string& status) noexcept;

// The engine is still reading (or stuck in) the preamble.
bool PreambleOpen(const std::string& status) noexcept;

// What the user is told after the last Descramble call of a complete block.
// complete is set when that call vouches for a whole text ("Ok", possibly
// with a note such as " No data"); the layout of the text is still to be
// checked. A message for keys we do not hold is told with the engine's report.
struct DecryptVerdict {
    RoadMessage message = RoadMessage::None;
    bool complete = false;
};
DecryptVerdict JudgeDecrypt(const std::string& status) noexcept;

}  // namespace kalmo
