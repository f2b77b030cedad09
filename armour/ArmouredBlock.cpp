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

// Reads a marker's parts in order from the front of a text; the first part
// that does not match (or that the text ends inside) settles the outcome.
class MarkerCursor {
public:
    explicit MarkerCursor(std::string_view text) noexcept : text(text) {}

    MarkerCursor& Dash() noexcept {
        if (state != MarkerMatch::Yes) return *this;
        std::size_t size = 0;
        const MarkerMatch match = DashAt(text.substr(at), size);
        Advance(match, size);
        return *this;
    }
    MarkerCursor& Word(std::string_view word) noexcept {
        if (state == MarkerMatch::Yes) Advance(StartsWith(text.substr(at), word), word.size());
        return *this;
    }
    // Blanks, at most one line end, and after it a quote prefix: at least
    // one byte, at most kArmourGapMax.
    MarkerCursor& Gap() noexcept {
        if (state != MarkerMatch::Yes) return *this;
        const std::size_t start = at;
        for (;;) {
            if (at - start > kArmourGapMax) {
                state = MarkerMatch::No;
                return *this;
            }
            const std::size_t size = GapUnit();
            if (size == 0) break;
            at += size;
        }
        if (state == MarkerMatch::Yes && at == start) state = MarkerMatch::No;
        return *this;
    }

    MarkerMatch State() const noexcept { return state; }
    std::size_t At() const noexcept { return at; }
    bool BrokeLine() const noexcept { return brokeLine; }

private:
    void Advance(MarkerMatch match, std::size_t size) noexcept {
        state = match;
        if (match == MarkerMatch::Yes) at += size;
    }

    // The bytes of the gap's next unit, or 0 where the gap ends (the state
    // turns Maybe when the text ends first).
    std::size_t GapUnit() noexcept {
        if (at == text.size()) {
            state = MarkerMatch::Maybe;
            return 0;
        }
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == ' ' || c == '\t' || c == 0xA0 || (c == '>' && brokeLine)) return 1;
        if (c == 0xC2) {
            if (at + 1 == text.size()) state = MarkerMatch::Maybe;
            return at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xA0 ? 2 : 0;
        }
        if ((c != '\r' && c != '\n') || brokeLine) return 0;
        brokeLine = true;
        return c == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    }

    std::string_view text;
    std::size_t at = 0;
    MarkerMatch state = MarkerMatch::Yes;
    bool brokeLine = false;
};

// Whether a byte may start a gap.
bool GapStart(char c) noexcept {
    const unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == 0xA0 || u == 0xC2;
}

// The first "Begin" at or after `from` with a dash before it and a gap and
// "Kalmo" after it; gapAfter: a byte that may start a gap must follow.
ArmourMarker FindMarkerWords(std::string_view text, std::size_t from, bool gapAfter) noexcept {
    for (std::size_t at = text.find(kArmourBeginWord, from); at != std::string_view::npos;
         at = text.find(kArmourBeginWord, at + 1)) {
        const std::size_t dash = DashBefore(text, at);
        if (dash == 0) continue;
        const std::size_t words = at + kArmourBeginWord.size();
        MarkerCursor cursor(text.substr(words));
        if (cursor.Gap().Word(kArmourNameWord).State() != MarkerMatch::Yes) continue;
        const std::size_t end = words + cursor.At();
        if (gapAfter && (end == text.size() || !GapStart(text[end]))) continue;
        return {true, at - dash, end - (at - dash)};
    }
    return {};
}

// A byte that ends a version text: white space or a line end.
bool EndsVersion(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

ArmourMarker FindBeginMarker(std::string_view text, std::size_t from) noexcept {
    return FindMarkerWords(text, from, true);
}

bool HoldsArmourHint(std::string_view text) noexcept { return FindMarkerWords(text, 0, false).found; }

BeginLineRest ReadBeginLineRest(std::string_view rest, bool atEnd, std::size_t& at) noexcept {
    at = 0;
    MarkerCursor cursor(rest);
    cursor.Gap();
    if (cursor.State() == MarkerMatch::Maybe) return atEnd ? BeginLineRest::NoBlock : BeginLineRest::NeedMore;
    const BeginLineRest without = cursor.BrokeLine() ? BeginLineRest::NoBlock : BeginLineRest::ToLineEnd;
    if (cursor.State() == MarkerMatch::No) return without;
    const std::size_t version = cursor.At();
    for (std::size_t i = version; i - version <= kArmourVersionMax; ++i) {
        if (i == rest.size()) return atEnd ? without : BeginLineRest::NeedMore;
        std::size_t dash = 0;
        const MarkerMatch match = DashAt(rest.substr(i), dash);
        if (match == MarkerMatch::Maybe && !atEnd) return BeginLineRest::NeedMore;
        if (match == MarkerMatch::Yes && i > version) {
            at = i + dash;
            return BeginLineRest::Body;
        }
        if (EndsVersion(rest[i])) break;
    }
    return without;
}

MarkerMatch LineEndAt(std::string_view text, bool atEnd, std::size_t& at) noexcept {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        at = text.size();
        return atEnd ? MarkerMatch::No : MarkerMatch::Maybe;
    }
    at = end;
    if (text[end] == '\n') return MarkerMatch::Yes;
    if (end + 1 == text.size()) return atEnd ? MarkerMatch::Yes : MarkerMatch::Maybe;
    if (text[end + 1] == '\n') at = end + 1;
    return MarkerMatch::Yes;
}

MarkerMatch EndMarkerAt(std::string_view text, std::size_t& size) noexcept {
    MarkerCursor cursor(text);
    cursor.Dash().Word(kArmourEndWord).Gap().Word(kArmourNameWord).Gap().Word(kArmourMailWord).Dash();
    if (cursor.State() == MarkerMatch::Yes) size = cursor.At();
    return cursor.State();
}

namespace {

// Where the body of the block whose marker words end at `words` starts, or
// npos when that marker starts no block.
std::size_t BodyBeginAfter(std::string_view text, std::size_t words) noexcept {
    std::size_t at = 0;
    switch (ReadBeginLineRest(text.substr(words), true, at)) {
        case BeginLineRest::Body: return words + at;
        case BeginLineRest::ToLineEnd: {
            std::size_t end = 0;
            if (LineEndAt(text.substr(words + at), true, end) != MarkerMatch::Yes) return std::string_view::npos;
            return words + at + end;
        }
        case BeginLineRest::NoBlock:
        case BeginLineRest::NeedMore: break;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t MarkerDashBefore(std::string_view text, std::size_t at) noexcept { return DashBefore(text, at); }

bool StartsEndMarker(std::string_view text) noexcept {
    MarkerCursor cursor(text);
    return cursor.Dash().Word(kArmourEndWord).State() == MarkerMatch::Yes;
}

ArmouredBlock FindArmouredBlock(std::string_view text) noexcept {
    ArmouredBlock block;
    std::size_t body = std::string_view::npos;
    for (std::size_t from = 0; body == std::string_view::npos;) {
        const ArmourMarker begin = FindBeginMarker(text, from);
        if (!begin.found) return block;
        from = begin.at + begin.size;
        body = BodyBeginAfter(text, from);
    }
    LineCleaner cleaner;
    std::size_t at = body;
    for (;;) {
        const CleanStep step = cleaner.Next(text.substr(at), true);
        if (step.kind == CleanStep::EndLine) break;
        if (step.kind == CleanStep::NeedMore) return block;
        at += step.size;
    }
    block.found = true;
    block.bodyBegin = body;
    block.bodyEnd = at;
    return block;
}

std::string_view ArmouredBody(std::string_view text) noexcept {
    const ArmouredBlock block = FindArmouredBlock(text);
    if (!block.found) return {};
    return text.substr(block.bodyBegin, block.bodyEnd - block.bodyBegin);
}

void BeginArmour(std::string& block) { block.append(kArmourBeginLine).append("\r\n\r\n"); }

void EndArmour(std::string& block, bool bodyEndsLine) {
    block.append(bodyEndsLine ? "\r\n" : "\r\n\r\n").append(kArmourEndLine);
}

}  // namespace kalmo
