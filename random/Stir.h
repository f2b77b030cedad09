// Stirring the global generator with the user's timing after an encryption:
// the tick counts recorded over the main window, as decimal text joined with
// nothing between them, digested with RIPEMD-160 and scattered into the
// generator. The message just encrypted has drawn its keys already, so the
// stir bears on later messages and on the seed file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalmo {

class CIsaac;

// "%u" of every tick, in order, nothing between them; empty for no ticks.
std::string TickText(const std::vector<std::uint32_t>& ticks);

// Does nothing when ticks is empty. A digest failure is alerted
// ("Sigterm in: StirWithTicks()") and leaves the generator as it was.
void StirWithTicks(CIsaac& global, const std::vector<std::uint32_t>& ticks);

}  // namespace kalmo
