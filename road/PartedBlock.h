// The input of a decrypt, looked at before the run: when the first block it
// holds is a part of a block (BlockParts.h), the whole input is read (up to
// kMaxPartedInput) and the parts with that block's id are joined into one
// whole block, which the ordinary run then reads; otherwise the run reads the
// input as it comes, what was looked at first handed on unchanged.
//
// One per run, on one thread. Every buffer that held text is wiped before it
// is given back. Nothing here throws but an allocation's.
#pragma once

#include <cstddef>
#include <string>

#include "armour/BlockParts.h"
#include "road/Commands.h"

namespace kalmo {

// The most input a reader of parts holds: kMaxParts parts of kMaxPartChars
// and as much again of what a chat puts between them.
inline constexpr std::size_t kMaxPartedInput = std::size_t{32} << 20;
static_assert(kMaxParts * kMaxPartChars * 2 <= kMaxPartedInput, "every split a writer makes is read back");

// How far into the input the first begin line is looked for: beyond it the
// input is read as one block.
inline constexpr std::size_t kPartLookAhead = std::size_t{1} << 20;

class PartedInput {
public:
    explicit PartedInput(const StreamReader& read);
    ~PartedInput();
    PartedInput(const PartedInput&) = delete;
    PartedInput& operator=(const PartedInput&) = delete;

    // Reads until the first begin line tells whether the input is in parts,
    // and with parts to the input's end, and joins them. False on a read
    // error.
    [[nodiscard]] bool Look();
    // When the parts cannot be joined, says why in outcome (a RoadMessage,
    // the part numbers it names, and whether the first part is a whole
    // block) and gives true.
    bool Refuse(DecryptOutcome& outcome) const;
    // What the run reads: the joined block, or the input as it comes.
    const StreamReader& Reader() const { return reader; }
    // A detail's line of the joined block, moved to the pasted text's.
    void MapDetail(DecryptOutcome& outcome) const;

private:
    [[nodiscard]] bool ReadMore();
    [[nodiscard]] bool ReadAll();
    bool Give(std::string_view from, char* buf, std::size_t size, std::size_t& got);

    const StreamReader& read;
    std::string held;  // the input read so far ([0, heldSize))
    std::size_t heldSize = 0;
    std::size_t given = 0;  // bytes of held (or of the joined block) handed to the run
    bool atEnd = false;
    bool tooLarge = false;
    bool parted = false;
    bool firstComplete = false;  // refused parts: the first has its end line
    JoinedParts joined;
    StreamReader reader;
};

}  // namespace kalmo
