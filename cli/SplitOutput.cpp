/*
 * Holds an encrypt run's output when a part size is given, cuts it with SplitBlock on Finish, and
 * writes each part through the given writer. The held block can grow no larger than kMaxParts
 * parts can hold. With size 0, writes go straight through and Finish writes nothing.
 */
#include "cli/SplitOutput.h"

#include <algorithm>

#include "platform/Platform.h"

namespace kalmo::cli {

SplitOutput::SplitOutput(std::size_t maxChars, StreamWriter write) : maxChars(maxChars), write(std::move(write)) {
    if (maxChars == 0) {
        writer = this->write;
        return;
    }
    // The cap uses the smaller of maxChars and kMaxPartChars, so a maxChars above kMaxPartChars is
    // capped as kMaxPartChars.
    const std::size_t most = kMaxParts * std::min(maxChars, kMaxPartChars);
    writer = [this, most](std::string_view bytes) {
        if (block.size() + bytes.size() > most) {
            overflow = true;
            return false;
        }
        block.append(bytes);
        return true;
    };
}

// The held block is wiped on destruction, whether or not Finish ran.
SplitOutput::~SplitOutput() { SecureWipe(block); }

bool SplitOutput::Finish(SplitFault& fault) {
    fault = SplitFault::None;
    if (maxChars == 0) return true;
    const BlockSplit split = SplitBlock(block, maxChars);
    if (split.fault != SplitFault::None) {
        fault = split.fault;
        return false;
    }
    for (std::size_t n = 0; n < split.parts.size(); ++n) {
        if (n > 0 && !write(kPartSeparator)) return false;
        if (!write(split.parts[n])) return false;
    }
    return true;
}

}  // namespace kalmo::cli
