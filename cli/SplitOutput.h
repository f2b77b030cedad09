// The block an encrypt run writes, cut into parts of at most N characters
// when asked (BlockParts.h): the block is held until it is whole, then its
// parts go out one after another, kPartSeparator between two. Without a
// size, the block goes through as it is made.
#pragma once

#include <cstddef>
#include <string>

#include "armour/BlockParts.h"
#include "road/Commands.h"

namespace kalmo::cli {

class SplitOutput {
public:
    // maxChars: 0 for a whole block.
    SplitOutput(std::size_t maxChars, StreamWriter write);
    ~SplitOutput();
    SplitOutput(const SplitOutput&) = delete;
    SplitOutput& operator=(const SplitOutput&) = delete;

    // What the run writes to. With a size, it takes no more than the most
    // parts hold; beyond that it refuses, and TooManyParts says so.
    const StreamWriter& Writer() const { return writer; }
    bool TooManyParts() const { return overflow; }
    // Writes the parts of the block held. False when it could not be cut
    // (fault says why, nothing is written) or a write failed (fault None).
    [[nodiscard]] bool Finish(SplitFault& fault);

private:
    std::size_t maxChars;
    StreamWriter write;
    StreamWriter writer;
    std::string block;
    bool overflow = false;
};

}  // namespace kalmo::cli
