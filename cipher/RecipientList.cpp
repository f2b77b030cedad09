#include "cipher/RecipientList.h"

namespace kalmo {

namespace {
constexpr const char* kBlanks = " \t\r\n\v\f";

// ASCII only: the C library's case folding follows the locale, which the
// window layer may set to one that folds 8-bit letters too.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}
}  // namespace

void RecipientList::Add(std::string address) {
    std::size_t lf = address.find('\n');
    if (lf != std::string::npos && lf <= 1) address.erase(0, lf + 1);
    lf = address.find('\n');
    if (lf != std::string::npos) address.erase(lf);
    std::size_t open = address.find('<');
    if (open != std::string::npos) address.erase(0, open + 1);
    std::size_t close = address.find('>');
    if (close != std::string::npos) address.erase(close);
    std::size_t first = address.find_first_not_of(kBlanks);
    if (first == std::string::npos) return;
    std::size_t last = address.find_last_not_of(kBlanks);
    items.push_back(address.substr(first, last - first + 1));
}

bool RecipientList::Contains(const std::string& address) const {
    for (const std::string& item : items) {
        if (EqualsIgnoringAsciiCase(item, address)) return true;
    }
    return false;
}

void RecipientList::Clear() {
    items.clear();
    cursor = 0;
    started = false;
}

std::string RecipientList::First() {
    started = true;
    cursor = 0;
    return items.empty() ? std::string() : items.front();
}

std::string RecipientList::Next() {
    if (!started || cursor >= items.size()) return std::string();
    ++cursor;
    return cursor < items.size() ? items[cursor] : std::string();
}

}  // namespace kalmo
