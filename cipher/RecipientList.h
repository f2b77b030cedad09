// The ordered list of recipient addresses for one message. Copyable;
// callers pass it by value. Items are never empty texts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalmo {

class RecipientList {
public:
    // Normalises the text and appends it unless nothing is left:
    //  1. a line feed at index 0 or 1 drops everything up to and including it
    //     (one leading CR LF or LF);
    //  2. of what remains, only the part before the first line feed is kept;
    //  3. a "<" drops everything up to and including the first "<";
    //  4. a ">" keeps only what stands before the first ">";
    //  5. space, tab, CR, LF, VT and FF are stripped from both ends.
    // Letter case is kept; a repeated address is appended again.
    void Add(std::string address);

    // True when an item equals address ignoring ASCII letter case.
    bool Contains(const std::string& address) const;

    void Clear() { items.clear(); }

    // The items in the order they were added.
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    std::size_t Size() const { return items.size(); }
    const std::vector<std::string>& Items() const { return items; }

private:
    std::vector<std::string> items;
};

}  // namespace kalmo
