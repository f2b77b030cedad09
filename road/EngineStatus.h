// How the road reads the outcome of the last call to the message parser and
// its cipher engine: every decision the road takes on those calls is here,
// made on their typed statuses (ParserStatus, CipherStatus), never on their
// texts. The road's own verdicts come out typed (RoadMessage); the texts the
// user sees are made from them by RoadMessageText.
//
// Pure readings of the parser's state; no exception leaves them.
#pragma once

#include "road/RoadMessages.h"

namespace kalmo {

class MessageParser;

// True when the last Scramble call went well.
bool ScrambleOk(const MessageParser& parser) noexcept;

// True when a decrypt run stops after the last Descramble call: the three
// engine failures the user is told about, the text refused by the writer,
// and the parser's own failures (a chunk the parser lost would leave a hole
// in the text).
bool EndsDecryptRun(const MessageParser& parser) noexcept;

// The engine is still reading (or stuck in) the preamble.
bool PreambleOpen(const MessageParser& parser) noexcept;

// What the user is told after the last Descramble call of a complete block.
// complete is set when that call vouches for a whole text (an "Ok" status,
// possibly with a note such as " No data"); the layout of the text is still to be
// checked. A message for keys we do not hold is told with the engine's report.
struct DecryptVerdict {
    RoadMessage message = RoadMessage::None;
    bool complete = false;
};
DecryptVerdict JudgeDecrypt(const MessageParser& parser) noexcept;

}  // namespace kalmo
