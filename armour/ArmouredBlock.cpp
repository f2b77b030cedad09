#include "armour/ArmouredBlock.h"

#include <array>

#include "armour/LineCleaner.h"

namespace kalmo {
namespace {

// The dashes a marker may carry: the two hyphens it is written with, and the
// en and em dash an editor or a chat program may have made of them, in UTF-8
// and as the single bytes of the Windows code page. No two end in the same
// byte, so at most one stands before a given position.
constexpr std::array<std::string_view, 5> kDashes = {"--", "\xE2\x80\x93", "\xE2\x80\x94", "\x96", "\x97"};

// The size of the dash that ends just before `at`, or 0.
std::size_t DashBefore(std::string_view text, std::size_t at) noexcept {
    for (std::string_view dash : kDashes) {
        if (at >= dash.size() && text.substr(at - dash.size(), dash.size()) == dash) return dash.size();
    }
    return 0;
}

// The first `word` in text with a dash before it.
ArmourMarker FindAfterDash(std::string_view text, std::string_view word) noexcept {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const std::size_t dash = DashBefore(text, at);
        if (dash != 0) return {true, at - dash, dash + word.size()};
    }
    return {};
}

// Whether text starts with `what`; Maybe when text ends inside it.
MarkerMatch StartsWith(std::string_view text, std::string_view what) noexcept {
    if (text.size() < what.size()) return what.substr(0, text.size()) == text ? MarkerMatch::Maybe : MarkerMatch::No;
    return text.substr(0, what.size()) == what ? MarkerMatch::Yes : MarkerMatch::No;
}

// The dash text starts with: Yes with its size, or Maybe / No.
MarkerMatch DashAt(std::string_view text, std::size_t& size) noexcept {
    MarkerMatch best = MarkerMatch::No;
    for (std::string_view dash : kDashes) {
        const MarkerMatch m = StartsWith(text, dash);
        if (m == MarkerMatch::Yes) {
            size = dash.size();
            return m;
        }
        if (m == MarkerMatch::Maybe) best = m;
    }
    return best;
}

}  // namespace

ArmourMarker FindBeginMarker(std::string_view text) noexcept { return FindAfterDash(text, kArmourBeginWord); }

bool HoldsArmourHint(std::string_view text) noexcept {
    return FindAfterDash(text, kArmourHint.substr(kDashes[0].size())).found;
}

MarkerMatch EndMarkerAt(std::string_view text, std::size_t& size) noexcept {
    std::size_t lead = 0;
    const MarkerMatch first = DashAt(text, lead);
    if (first != MarkerMatch::Yes) return first;
    const std::string_view rest = text.substr(lead);
    const MarkerMatch words = StartsWith(rest, kArmourEndWord);
    if (words != MarkerMatch::Yes) return words;
    std::size_t tail = 0;
    const MarkerMatch last = DashAt(rest.substr(kArmourEndWord.size()), tail);
    if (last == MarkerMatch::Yes) size = lead + kArmourEndWord.size() + tail;
    return last;
}

ArmouredBlock FindArmouredBlock(std::string_view text) noexcept {
    ArmouredBlock block;
    const ArmourMarker begin = FindBeginMarker(text);
    if (!begin.found) return block;
    // The rest of the begin line (version, dashes) is not examined, so a
    // later version of the begin line is read the same way. A CR LF ends it
    // at its LF.
    std::size_t lineEnd = text.find_first_of("\r\n", begin.at + begin.size);
    if (lineEnd == std::string_view::npos) return block;
    if (text[lineEnd] == '\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == '\n') ++lineEnd;
    LineCleaner cleaner;
    std::size_t at = lineEnd;
    for (;;) {
        const CleanStep step = cleaner.Next(text.substr(at), true);
        if (step.kind == CleanStep::EndLine) break;
        if (step.kind == CleanStep::NeedMore) return block;
        at += step.size;
    }
    block.found = true;
    block.bodyBegin = lineEnd;
    block.bodyEnd = at;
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
