#include "armour/ArmouredBlock.h"

namespace kalmo {

ArmouredBlock FindArmouredBlock(std::string_view text) noexcept {
    ArmouredBlock block;
    const std::size_t begin = text.find(kArmourBeginMarker);
    if (begin == std::string_view::npos) return block;
    // The rest of the begin line (version, dashes, CR) is not examined, so a
    // later version of the begin line is read the same way.
    const std::size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) return block;
    const std::size_t end = text.find(kArmourEndLine, lf);
    if (end == std::string_view::npos) return block;
    block.found = true;
    block.bodyBegin = lf;
    block.bodyEnd = end;
    return block;
}

std::string_view ArmouredBody(std::string_view text) noexcept {
    const ArmouredBlock block = FindArmouredBlock(text);
    if (!block.found) return {};
    return text.substr(block.bodyBegin, block.bodyEnd - block.bodyBegin);
}

void BeginArmour(std::string& block) { block.append(kArmourBeginLine).append("\r\n"); }

void EndArmour(std::string& block) { block.append("\r\n").append(kArmourEndLine); }

std::string WrapArmour(std::string_view body) {
    std::string block;
    block.reserve(kArmourBeginLine.size() + body.size() + kArmourEndLine.size() + 4);
    BeginArmour(block);
    block.append(body);
    EndArmour(block);
    return block;
}

}  // namespace kalmo
