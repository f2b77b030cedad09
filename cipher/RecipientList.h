// The ordered list of recipient addresses for one message, with a cursor.
// Copyable; callers pass it by value. Items are never empty texts.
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

    // Empties the list; the cursor is reset as if First was never called.
    void Clear();

    // Moves the cursor to the first item and returns a copy of it; empty when
    // the list is empty.
    std::string First();

    // Moves the cursor one on and returns that item; empty when it passes the
    // last item, or when First was never called.
    std::string Next();

    std::size_t Size() const { return items.size(); }
    const std::vector<std::string>& Items() const { return items; }

private:
    std::vector<std::string> items;
    std::size_t cursor = 0;
    bool started = false;
};

}  // namespace kalmo
