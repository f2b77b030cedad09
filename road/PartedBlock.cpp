/*
 * Looks ahead in a decrypt's input. When its first block is a part, the whole input is buffered,
 * the parts are joined, and the run's reader serves the joined block. Otherwise the reader replays
 * what was looked at, then reads on from the caller's reader. Look must run first, because Reader,
 * Refuse and MapDetail go by the flags and joined parts it sets.
 */
#include "road/PartedBlock.h"

#include <algorithm>
#include <cstring>

#include "armour/ArmouredBlock.h"
#include "platform/Platform.h"

namespace kalmo {

PartedInput::PartedInput(const StreamReader& read) : read(read) {}

PartedInput::~PartedInput() {
    SecureWipe(held.data(), held.size());
    SecureWipe(joined.block);
}

bool PartedInput::ReadMore() {
    // With parts, heldSize may reach kMaxPartedInput + 1 but no further: that extra byte is how
    // ReadAll tells an input over the limit from one exactly at it.
    const std::size_t room = parted ? std::min(kStreamPieceSize, kMaxPartedInput + 1 - heldSize) : kStreamPieceSize;
    if (held.size() - heldSize < room) {
        // A larger buffer, the old one wiped: no copy of the text is left
        // in freed memory.
        std::string larger(std::max(std::min(held.size() * 2, kMaxPartedInput + 1), heldSize + room), '\0');
        std::memcpy(larger.data(), held.data(), heldSize);
        SecureWipe(held.data(), held.size());
        held.swap(larger);
    }
    std::size_t got = 0;
    if (!read(held.data() + heldSize, room, got)) return false;
    if (got == 0) atEnd = true;
    heldSize += got;
    return true;
}

bool PartedInput::ReadAll() {
    while (!atEnd) {
        if (heldSize > kMaxPartedInput) {
            tooLarge = true;
            return true;
        }
        if (!ReadMore()) return false;
    }
    return true;
}

bool PartedInput::Look() {
    std::size_t from = 0;
    PartTag tag;
    for (;;) {
        const FirstBlock first = FindFirstPart({held.data(), heldSize}, atEnd, from, tag);
        if (first != FirstBlock::NeedMore) {
            parted = first == FirstBlock::Part;
            break;
        }
        // If the input ends or kPartLookAhead is reached before the finder decides, parted stays
        // false and the input is read as one block.
        if (atEnd || heldSize >= kPartLookAhead) break;
        if (!ReadMore()) return false;
    }
    if (parted) {
        if (!ReadAll()) return false;
        if (!tooLarge) joined = JoinParts({held.data(), heldSize});
        // Refused, the parts still tell whether the text holds a whole
        // block, as the finder reads it: the first part with its end line.
        if (tooLarge || joined.fault != JoinFault::None)
            firstComplete = FindArmouredBlock({held.data(), heldSize}).found;
        SecureWipe(held.data(), held.size());
        heldSize = 0;
        // Both readers capture this, so the object must outlive the run that reads through them.
        reader = [this](char* buf, std::size_t size, std::size_t& got) { return Give(joined.block, buf, size, got); };
        return true;
    }
    reader = [this](char* buf, std::size_t size, std::size_t& got) {
        if (given < heldSize) return Give({held.data(), heldSize}, buf, size, got);
        got = 0;
        // Once all of held is given, reads go straight to the caller's reader; after the end was
        // seen, got 0 reports the end again.
        return atEnd || read(buf, size, got);
    };
    return true;
}

bool PartedInput::Give(std::string_view from, char* buf, std::size_t size, std::size_t& got) {
    got = std::min(size, from.size() - std::min(from.size(), given));
    if (got > 0) std::memcpy(buf, from.data() + given, got);
    given += got;
    return true;
}

bool PartedInput::Refuse(DecryptOutcome& outcome) const {
    if (tooLarge) {
        outcome.foundBlock = firstComplete;
        outcome.message = RoadMessage::PartsTooLarge;
        return true;
    }
    if (!parted || joined.fault == JoinFault::None) return false;
    outcome.foundBlock = firstComplete;
    outcome.partCount = joined.total;
    outcome.partNamed = joined.part;
    switch (joined.fault) {
        case JoinFault::Missing:
            outcome.message = RoadMessage::PartsMissing;
            outcome.missingParts = joined.missing;
            break;
        case JoinFault::PastedTwice: outcome.message = RoadMessage::PartPastedTwice; break;
        case JoinFault::TotalsDiffer:
            outcome.message = RoadMessage::PartCountsDiffer;
            outcome.partNamedCount = joined.partTotal;
            break;
        case JoinFault::None:
        // NotParts, and None (ruled out above), fall back to a general decryption error.
        case JoinFault::NotParts: outcome.message = RoadMessage::DecryptionError; break;
    }
    return true;
}

void PartedInput::MapDetail(DecryptOutcome& outcome) const {
    if (parted) outcome.detailLine = PastedLine(joined.lines, outcome.detailLine);
}

}  // namespace kalmo
