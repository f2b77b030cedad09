// The finding and joining of a block's parts in pasted text, and the cutting
// of a block into parts: a set of parts joins only when every number of one
// id is there, the joined block is no larger than what it was made of, its
// lines lead back into the text, and what a front of the text tells of its
// first block holds for the whole. A block made of the input's bytes cut
// into parts of any size joins again, in reverse order, to the same Base64.
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "armour/ArmouredBlock.h"
#include "armour/BlockParts.h"
#include "armour/LineCleaner.h"

namespace kalmo::fuzz {

namespace {

std::size_t LinesOf(std::string_view text) {
    kalmo::LineCount count;
    count.Add(text);
    return count.Ends() + 1;
}

std::string Base64Of(std::string_view text) {
    std::string base64;
    for (char c : ArmouredBody(text)) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') base64 += c;
    }
    return base64;
}

void CheckJoin(std::string_view text) {
    const JoinedParts joined = JoinParts(text);
    if (joined.fault == JoinFault::NotParts) return;
    FuzzCheck(joined.total >= 2 && joined.total <= kMaxParts, "a part names 2 to kMaxParts parts");
    if (joined.fault == JoinFault::Missing) {
        FuzzCheck(!joined.missing.empty() && std::is_sorted(joined.missing.begin(), joined.missing.end()),
                  "the missing parts are named in order");
        FuzzCheck(joined.missing.front() >= 1 && joined.missing.back() <= joined.total,
                  "a missing part is one of them");
    }
    if (joined.fault != JoinFault::None) {
        FuzzCheck(joined.block.empty(), "parts that cannot be joined give no block");
        return;
    }
    FuzzCheck(joined.block.size() <= text.size() + 2 * joined.total + kArmourBeginLine.size() + kArmourEndLine.size(),
              "a joined block is no larger than its parts");
    FuzzCheck(joined.lines.size() == joined.total, "one stretch of lines per part");
    const ArmouredBlock block = FindArmouredBlock(joined.block);
    FuzzCheck(block.found && block.bodyBegin == kArmourBeginLine.size(), "the joined block is one block");
    const std::size_t lines = LinesOf(text);
    for (std::size_t i = 0; i < joined.lines.size(); ++i) {
        FuzzCheck(joined.lines[i].pastedLine >= 1 && joined.lines[i].pastedLine <= lines,
                  "a part's line is in the text");
        FuzzCheck(i == 0 || joined.lines[i].joinedLine > joined.lines[i - 1].joinedLine, "the parts follow each other");
    }
}

void CheckFronts(std::string_view text) {
    std::size_t wholeFrom = 0;
    PartTag whole;
    const FirstBlock first = FindFirstPart(text, true, wholeFrom, whole);
    FuzzCheck(first != FirstBlock::NeedMore, "a whole text is always decided");
    std::size_t from = 0;
    for (std::size_t n = 0; n <= text.size(); ++n) {
        PartTag tag;
        const FirstBlock front = FindFirstPart(text.substr(0, n), n == text.size(), from, tag);
        if (front == FirstBlock::NeedMore) continue;
        FuzzCheck(front == first, "what a front tells of the first block holds for the whole text");
        if (front == FirstBlock::Part) FuzzCheck(tag.id == whole.id && tag.number == whole.number, "the same part");
        break;
    }
}

void CheckSplit(std::string_view bytes, std::size_t maxChars) {
    std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    base64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                                           static_cast<int>(bytes.size()))));
    if (base64.empty()) return;
    std::string block;
    BeginArmour(block);
    for (std::size_t at = 0; at < base64.size(); at += 76) {
        block.append(base64, at, 76);
        if (at + 76 <= base64.size()) block += "\r\n";
    }
    EndArmour(block, base64.size() % 76 == 0);
    const BlockSplit split = SplitBlock(block, maxChars);
    if (split.fault == SplitFault::TooManyParts) return;
    FuzzCheck(split.fault == SplitFault::None, "a written block can be split");
    std::string pasted;
    for (std::size_t n = split.parts.size(); n-- > 0;) {
        FuzzCheck(split.parts[n].size() <= maxChars, "every part fits");
        pasted += split.parts[n] + std::string(kPartSeparator);
    }
    if (split.parts.size() == 1) {
        FuzzCheck(split.parts[0] == block, "a block that fits stays whole");
        return;
    }
    const JoinedParts joined = JoinParts(pasted);
    FuzzCheck(joined.fault == JoinFault::None && Base64Of(joined.block) == base64, "the parts join to the block");
}

}  // namespace

void BlockParts(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    const std::size_t maxChars = kMinPartChars + in.Word() % 2048;
    const std::string_view text = in.Rest();
    CheckJoin(text);
    // Fronts are read byte by byte: keep the text short enough to stay fast.
    CheckFronts(text.substr(0, 4096));
    CheckSplit(text.substr(0, 16384), maxChars);
}

}  // namespace kalmo::fuzz
