// How the commands read the engine's typed status (CipherStatus) after each
// call: every decision they take on it is here. Their own verdicts come out
// typed (RoadMessage); the front ends make the texts.
//
// Pure functions of a status; nothing fails here.
#pragma once

#include "cipher/CipherStatus.h"
#include "road/RoadMessages.h"

namespace kalmo {

// True when a decrypt run stops after this call: the engine failures the user
// is told about and the text refused by the writer.
bool EndsDecryptRun(CipherStatus status) noexcept;

// The engine is still reading (or stuck in) the preamble.
bool PreambleOpen(CipherStatus status) noexcept;

// What the user is told after the last call of a complete block. complete is
// set when that call vouches for a whole text (an Ok status, possibly with a
// note such as OkNoData); the layout of the text is still to be checked. A
// message for keys we do not hold is told with the engine's report.
struct DecryptVerdict {
    RoadMessage message = RoadMessage::None;
    bool complete = false;
};
DecryptVerdict JudgeDecrypt(CipherStatus status) noexcept;

}  // namespace kalmo
