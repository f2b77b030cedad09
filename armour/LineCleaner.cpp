#include "armour/LineCleaner.h"

#include <algorithm>
#include <array>

#include "armour/PlainScan.h"

namespace kalmo {
namespace {

// ------------------------------------------------------------------ units --
//
// Outside plain stretches the text is read a character at a time.

enum class UnitKind { Blank, Quote, Dash, LineEnd, Other, Partial };
struct Unit {
    UnitKind kind;
    std::size_t size;
};

struct Sequence {
    std::string_view bytes;
    UnitKind kind;
};
constexpr std::array<Sequence, 7> kSequences = {{
    {"\xC2\xA0", UnitKind::Blank},      // no-break space
    {"\xE2\x80\x8B", UnitKind::Blank},  // zero-width space
    {"\xE2\x80\x8C", UnitKind::Blank},  // zero-width non-joiner
    {"\xE2\x80\x8D", UnitKind::Blank},  // zero-width joiner
    {"\xEF\xBB\xBF", UnitKind::Blank},  // zero-width no-break space (byte order mark)
    {"\xE2\x80\x93", UnitKind::Dash},   // en dash
    {"\xE2\x80\x94", UnitKind::Dash},   // em dash
}};

// A UTF-8 sequence we know, or a byte of some other character; Partial when
// the text ends inside one we know.
Unit SequenceAt(std::string_view text, bool atEnd) noexcept {
    bool partial = false;
    for (const Sequence& seq : kSequences) {
        if (text.substr(0, seq.bytes.size()) == seq.bytes) return {seq.kind, seq.bytes.size()};
        partial = partial || (text.size() < seq.bytes.size() && seq.bytes.substr(0, text.size()) == text);
    }
    return {partial && !atEnd ? UnitKind::Partial : UnitKind::Other, 1};
}

// The unit at the front of text (not empty). A lone 0xA0 is a Latin-1
// no-break space unless it follows a non-ASCII byte of the line's text, where
// it is more likely part of a UTF-8 character. A Dash may start an end line;
// EndMarkerAt tells.
Unit UnitAt(std::string_view text, bool atEnd, bool afterHigh) noexcept {
    switch (static_cast<unsigned char>(text[0])) {
        case ' ':
        case '\t': return {UnitKind::Blank, 1};
        case '>': return {UnitKind::Quote, 1};
        case '\r':
        case '\n': return {UnitKind::LineEnd, 1};
        case 0xA0: return {afterHigh ? UnitKind::Other : UnitKind::Blank, 1};
        case '-':
        case 0x96:
        case 0x97: return {UnitKind::Dash, 1};
        case 0xC2:
        case 0xE2:
        case 0xEF: return SequenceAt(text, atEnd);
        default: return {UnitKind::Other, 1};
    }
}

bool High(char c) noexcept { return static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

// ------------------------------------------------------------ LineCleaner --

CleanStep LineCleaner::Next(std::string_view text, bool atEnd) noexcept {
    if (text.empty()) return {};
    const PlainScan plain = ScanPlain(text);
    if (plain.size > 0) {
        if (firstBase64Line == 0 && plain.size > plain.lfs + plain.crs) {
            const std::size_t first = text.find_first_not_of("\r\n");
            firstBase64Line = line + static_cast<std::size_t>(std::count(text.begin(), text.begin() + first, '\n'));
        }
        line += plain.lfs;
        base64Chars += plain.size - plain.lfs - plain.crs;
        lineStart = text[plain.size - 1] == '\n';
        afterHigh = false;
        return {CleanStep::Keep, plain.size};
    }
    return lineStart ? AtLineStart(text, atEnd) : InLine(text, atEnd);
}

// A quote prefix and white space, in any mix, are dropped as far as they go.
CleanStep LineCleaner::AtLineStart(std::string_view text, bool atEnd) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        const Unit unit = UnitAt(text.substr(at), atEnd, false);
        if (unit.kind == UnitKind::Blank || unit.kind == UnitKind::Quote) {
            at += unit.size;
            continue;
        }
        if (at > 0) break;
        if (unit.kind == UnitKind::Partial) return {};
        lineStart = false;
        return InLine(text, atEnd);
    }
    return {CleanStep::Skip, at};
}

CleanStep LineCleaner::InLine(std::string_view text, bool atEnd) noexcept {
    const Unit unit = UnitAt(text, atEnd, afterHigh);
    switch (unit.kind) {
        case UnitKind::Blank: return Blanks(text, atEnd);
        case UnitKind::LineEnd: return LineEnd(text, atEnd);
        case UnitKind::Partial: return {};
        case UnitKind::Dash: {
            std::size_t size = 0;
            const MarkerMatch match = EndMarkerAt(text, size);
            if (match == MarkerMatch::Yes) return {CleanStep::EndLine, 0};
            if (match == MarkerMatch::Maybe && !atEnd) return {};
            if (match == MarkerMatch::No && brokenEndLine == 0 && StartsEndMarker(text)) brokenEndLine = line;
            break;
        }
        case UnitKind::Quote:
        case UnitKind::Other: break;
    }
    return Foreign(1, High(text[0]));
}

// White space inside a line, wherever it stands (a reflow joins lines with a
// blank, and some programs break a long run of Base64 with one): dropped.
CleanStep LineCleaner::Blanks(std::string_view text, bool atEnd) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        const Unit unit = UnitAt(text.substr(at), atEnd, at == 0 && afterHigh);
        if (unit.kind != UnitKind::Blank) break;
        at += unit.size;
    }
    afterHigh = false;
    return {CleanStep::Skip, at};
}

// CR LF, LF, or CR alone; a CR at the end of the text waits for what follows.
CleanStep LineCleaner::LineEnd(std::string_view text, bool atEnd) noexcept {
    std::size_t size = 1;
    if (text[0] == '\r') {
        if (text.size() < 2 && !atEnd) return {};
        if (text.size() >= 2 && text[1] == '\n') size = 2;
    }
    ++line;
    lineStart = true;
    afterHigh = false;
    return {CleanStep::Keep, size};
}

CleanStep LineCleaner::Foreign(std::size_t size, bool high) noexcept {
    if (foreignLine == 0) foreignLine = line;
    lineStart = false;
    afterHigh = high;
    return {CleanStep::Keep, size};
}

// -------------------------------------------------------------- LineCount --

void LineCount::Add(std::string_view text) noexcept {
    for (const char c : text) {
        if (c == '\n') {
            if (!afterCr) ++ends;
            afterCr = false;
        } else {
            afterCr = c == '\r';
            if (afterCr) ++ends;
        }
    }
}

}  // namespace kalmo
