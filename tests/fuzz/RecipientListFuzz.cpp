// Recipient addresses from outside (a dialog's list text, a command line)
// through the recipient list's normalising Add.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "cipher/RecipientList.h"

namespace kalmo::fuzz {

namespace {

// The set of blanks that no added item may start or end with; it holds ASCII bytes only, so a byte
// above 0x7F never counts as a blank here.
constexpr std::string_view kBlanks = " \t\r\n\v\f";

// Upper-cases ASCII letters only and works on its own copy, so the item it is given stays as Add
// stored it; any other byte passes through unchanged.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

// The input is split at every NUL, and each piece is added on its own, so one input can try many
// addresses against the same list.
void RecipientAdd(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    RecipientList list;
    while (true) {
        // With no NUL left, nul is npos and substr takes the whole rest; that piece is the last
        // one added. Two NULs in a row add an empty piece, as in "a\0\0b", which gives "a", "",
        // "b".
        const std::size_t nul = rest.find('\0');
        const std::string_view address = rest.substr(0, nul);
        const std::size_t before = list.Size();
        list.Add(std::string(address));
        FuzzCheck(list.Size() == before || list.Size() == before + 1, "Add appends one item or none");
        if (list.Size() > before) {
            const std::string& item = list.Items().back();
            FuzzCheck(!item.empty(), "items are never empty");
            FuzzCheck(kBlanks.find(item.front()) == std::string_view::npos &&
                          kBlanks.find(item.back()) == std::string_view::npos,
                      "items have no blanks at either end");
            FuzzCheck(item.find('\n') == std::string::npos && item.find('>') == std::string::npos,
                      "items hold no line feed and nothing from the first '>' on");
            // Because the stored item must appear inside the added text, Add may only trim or cut
            // an address and never rewrite its bytes.
            FuzzCheck(address.find(item) != std::string_view::npos, "an item is a piece of what was added");
            FuzzCheck(list.Contains(Upper(item)), "Contains ignores ASCII case");
        }
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }

    // The range-for walk is checked against Items() by index, so iterating the list and reading
    // Items() must give the same order.
    std::size_t i = 0;
    for (const std::string& item : list) {
        FuzzCheck(i < list.Size() && item == list.Items()[i] && !item.empty(), "the items walk in order, none empty");
        ++i;
    }
    FuzzCheck(i == list.Size(), "the walk reaches every item");
}

}  // namespace kalmo::fuzz
