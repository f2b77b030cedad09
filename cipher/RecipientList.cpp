/*
 * Normalises each address as it is appended and compares addresses ignoring ASCII letter case;
 * Add's declaration lists the steps.
 */
#include "cipher/RecipientList.h"

#include "platform/AsciiText.h"

namespace kalmo {

namespace {
constexpr const char* kBlanks = " \t\r\n\v\f";
}  // namespace

void RecipientList::Add(std::string address) {
    std::size_t lf = address.find('\n');
    // For "\r\nName <a@b>\nrest" this step leaves "Name <a@b>\nrest", and the steps that follow
    // reduce it to "Name <a@b>", then "a@b>", then "a@b".
    if (lf != std::string::npos && lf <= 1) address.erase(0, lf + 1);
    lf = address.find('\n');
    if (lf != std::string::npos) address.erase(lf);
    std::size_t open = address.find('<');
    if (open != std::string::npos) address.erase(0, open + 1);
    std::size_t close = address.find('>');
    if (close != std::string::npos) address.erase(close);
    std::size_t first = address.find_first_not_of(kBlanks);
    // Text that is blank throughout appends nothing, which keeps items non-empty.
    if (first == std::string::npos) return;
    std::size_t last = address.find_last_not_of(kBlanks);
    items.push_back(address.substr(first, last - first + 1));
}

bool RecipientList::Contains(const std::string& address) const {
    for (const std::string& item : items) {
        if (EqualsAsciiNoCase(item, address)) return true;
    }
    return false;
}

}  // namespace kalmo
