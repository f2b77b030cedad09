#include "cli/TerminalText.h"

#include <cstdio>

#include "keys/PlainText.h"

namespace kalmo::cli {
namespace {

bool IsC0OrDel(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsC1Byte(unsigned char c) { return c >= 0x80 && c <= 0x9F; }

void AppendEscaped(std::string& out, unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

void AppendAllEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) AppendEscaped(out, static_cast<unsigned char>(c));
}

using Keep = bool (*)(unsigned char c, unsigned char next);

// What Escape works with: keep says which C0 bytes stay (none for one line);
// holdTail keeps back what the next piece decides; notUtf8 escapes every
// byte 0x80 to 0x9F, and is set on the first byte that is not UTF-8.
struct EscapeRun {
    Keep keep;
    bool holdTail;
    bool& notUtf8;
};

// Appends the character of `length` bytes at the front of text, escaped or
// not; returns length.
std::size_t AppendCharacter(std::string_view text, std::string& out, const Utf8Step& step, EscapeRun& run) {
    const std::string_view bytes = text.substr(0, step.length);
    const bool valid = step.kind == Utf8Step::Kind::Valid;
    if (valid && (IsControlCodePoint(step.codePoint) || IsBidiFormatting(step.codePoint))) {
        AppendAllEscaped(out, bytes);
        return bytes.size();
    }
    if (valid && !run.notUtf8) {
        out += bytes;
        return bytes.size();
    }
    // A byte at a time: not UTF-8 here, or not at all.
    const auto c = static_cast<unsigned char>(text[0]);
    if (IsC1Byte(c)) {
        AppendEscaped(out, c);
    } else {
        out += static_cast<char>(c);
    }
    return 1;
}

// Escapes text into out. Returns where a trailing piece that depends on
// what follows starts (text.size() when none does).
std::size_t Escape(std::string_view text, std::string& out, EscapeRun run) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool last = i + 1 == n;
        if (c < 0x80) {
            if (run.holdTail && last && c == '\r') return i;
            const auto next = last ? 0 : static_cast<unsigned char>(text[i + 1]);
            if (IsC0OrDel(c) && !run.keep(c, next)) {
                AppendEscaped(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const Utf8Step step = DecodeUtf8(text.substr(i));
        if (step.kind == Utf8Step::Kind::Incomplete && run.holdTail && !run.notUtf8) return i;
        if (step.kind != Utf8Step::Kind::Valid) run.notUtf8 = true;
        i += AppendCharacter(text.substr(i), out, step, run);
    }
    return n;
}

bool KeepsNone(unsigned char, unsigned char) { return false; }
bool KeepsLines(unsigned char c, unsigned char next) { return c == '\t' || c == '\n' || (c == '\r' && next == '\n'); }

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool notUtf8 = !IsValidUtf8(text);
    Escape(text, out, EscapeRun{KeepsNone, false, notUtf8});
    return out;
}

std::string TerminalFilter::Pass(std::string_view piece) {
    if (piece.empty()) return {};
    std::string text = held + std::string(piece);
    std::string out;
    out.reserve(text.size());
    const std::size_t tail = Escape(text, out, EscapeRun{KeepsLines, true, notUtf8});
    held = text.substr(tail);
    return out;
}

std::string TerminalFilter::Finish() {
    std::string out;
    Escape(held, out, EscapeRun{KeepsLines, false, notUtf8});
    held.clear();
    return out;
}

std::string EscapeLines(std::string_view text) {
    bool notUtf8 = !IsValidUtf8(text);
    std::string out;
    out.reserve(text.size());
    Escape(text, out, EscapeRun{KeepsLines, false, notUtf8});
    return out;
}

}  // namespace kalmo::cli
