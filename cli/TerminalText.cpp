#include "cli/TerminalText.h"

#include <cstdio>

namespace kalmo::cli {
namespace {

constexpr unsigned char kC1Lead = 0xC2;

bool IsC0OrDel(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsC1Trail(unsigned char c) { return c >= 0x80 && c <= 0x9F; }

void AppendEscaped(std::string& out, unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// Escapes text into out; keep says which C0 bytes stay (none for one line).
// A C2 C1 pair becomes "\xC2\xNN". Returns where a trailing byte that
// depends on what follows starts (text.size() when none does).
template <typename Keep>
std::size_t Escape(std::string_view text, std::string& out, Keep keep, bool holdTail) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool last = i + 1 == n;
        if (holdTail && last && (c == '\r' || c == kC1Lead)) return i;
        const auto next = last ? 0 : static_cast<unsigned char>(text[i + 1]);
        if (c == kC1Lead && IsC1Trail(next)) {
            AppendEscaped(out, c);
            AppendEscaped(out, next);
            ++i;
        } else if (IsC0OrDel(c) && !keep(c, next)) {
            AppendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return n;
}

bool KeepsLines(unsigned char c, unsigned char next) { return c == '\t' || c == '\n' || (c == '\r' && next == '\n'); }

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Escape(
        text, out, [](unsigned char, unsigned char) { return false; }, false);
    return out;
}

std::string TerminalFilter::Pass(std::string_view piece) {
    if (piece.empty()) return {};
    std::string text = held + std::string(piece);
    std::string out;
    out.reserve(text.size());
    const std::size_t tail = Escape(text, out, KeepsLines, true);
    held = text.substr(tail);
    return out;
}

std::string TerminalFilter::Finish() {
    std::string out;
    Escape(held, out, KeepsLines, false);
    held.clear();
    return out;
}

}  // namespace kalmo::cli
