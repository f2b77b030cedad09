// A pasted body through the tolerant reading. Read in pieces of an
// input-chosen size it cleans to what it cleans to in one piece; it drops
// only quote marks and white space, never a character of the Base64
// alphabet, "=", CR or LF; it never leaves more than kMaxUndecided bytes
// unread; the block finder ends a body where the cleaner does; and the fast
// scans of clean lines agree with the byte-by-byte one.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "armour/ArmouredBlock.h"
#include "armour/LineCleaner.h"
#include "armour/PlainScan.h"

namespace kalmo::fuzz {

namespace {

struct Cleaning {
    std::string kept;
    std::string dropped;
    bool endLine = false;
    std::size_t foreignLine = 0;
    std::uint64_t base64Chars = 0;
};

// The text arrives `piece` bytes at a time, as the road's reads bring it.
Cleaning Clean(std::string_view text, std::size_t piece, std::size_t beginLine) {
    LineCleaner cleaner(beginLine);
    Cleaning out;
    std::size_t arrived = std::min(piece, text.size());
    std::size_t used = 0;
    for (;;) {
        const bool atEnd = arrived == text.size();
        const CleanStep step = cleaner.Next(text.substr(used, arrived - used), atEnd);
        if (step.kind == CleanStep::Keep || step.kind == CleanStep::Skip) {
            FuzzCheck(step.size > 0 && step.size <= arrived - used, "a step takes some of what has arrived");
            (step.kind == CleanStep::Keep ? out.kept : out.dropped) += text.substr(used, step.size);
            used += step.size;
            continue;
        }
        if (step.kind == CleanStep::EndLine) {
            std::size_t size = 0;
            FuzzCheck(EndMarkerAt(text.substr(used), size) == MarkerMatch::Yes, "the end line is where it is told");
            out.endLine = true;
            break;
        }
        FuzzCheck(arrived - used <= kMaxUndecided, "at most kMaxUndecided bytes are left unread");
        if (atEnd) break;
        arrived = std::min(text.size(), arrived + piece);
    }
    out.foreignLine = cleaner.ForeignLine();
    out.base64Chars = cleaner.Base64Chars();
    return out;
}

bool MayBeDropped(unsigned char c) {
    return c == ' ' || c == '\t' || c == '>' || c == 0xA0 || c == 0xC2 || c == 0xE2 || c == 0x80 ||
           (c >= 0x8B && c <= 0x8D) || c == 0xEF || c == 0xBB || c == 0xBF;
}

void CheckScans(std::string_view text) {
    PlainScan bytes;
    FuzzCheck(ScanPlainWith(PlainScanWidth::Byte, text, bytes), "the byte scan is always there");
    for (PlainScanWidth width : {PlainScanWidth::Vector16, PlainScanWidth::Vector32}) {
        PlainScan scan;
        if (!ScanPlainWith(width, text, scan)) continue;
        FuzzCheck(scan.size == bytes.size && scan.lfs == bytes.lfs && scan.crs == bytes.crs,
                  "a vector scan agrees with the byte scan");
    }
}

}  // namespace

void LineCleaning(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    const std::size_t piece = in.Byte();
    const std::size_t beginLine = 1 + in.Byte();
    const std::string_view text = in.Rest();

    const Cleaning whole = Clean(text, text.size() + 1, beginLine);
    const Cleaning cut = Clean(text, piece == 0 ? 1 : piece, beginLine);
    FuzzCheck(cut.kept == whole.kept && cut.dropped == whole.dropped, "pieces clean as one piece does");
    FuzzCheck(
        cut.endLine == whole.endLine && cut.foreignLine == whole.foreignLine && cut.base64Chars == whole.base64Chars,
        "pieces find what one piece finds");
    FuzzCheck(std::all_of(whole.dropped.begin(), whole.dropped.end(),
                          [](char c) { return MayBeDropped(static_cast<unsigned char>(c)); }),
              "only quote marks and white space are dropped");
    FuzzCheck(whole.foreignLine == 0 || whole.foreignLine >= beginLine, "lines count on from the begin line");

    const std::string pasted = std::string(kArmourBeginLine) + "\n" + std::string(text);
    FuzzCheck(FindArmouredBlock(pasted).found == whole.endLine, "the finder ends a body where the cleaner does");
    CheckScans(text);
}

}  // namespace kalmo::fuzz
