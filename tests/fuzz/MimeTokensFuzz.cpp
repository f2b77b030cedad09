// Header text through the MIME keyword tokens: no keyword survives, and
// where the text held no token bytes, expanding the tokens gives it back.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "armour/MimeTokenTable.h"

namespace kalmo::fuzz {

void MimeTokens(const std::uint8_t* data, std::size_t size) {
    static const MimeTokenTable table;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string tokens = table.Tokenise(text);
    FuzzCheck(tokens.size() <= text.size(), "tokens never lengthen the text");

    bool holdsTokenBytes = false;
    for (const MimeTokenTable::Entry& e : table.Entries()) {
        FuzzCheck(tokens.find(e.keyword) == std::string::npos, "no keyword survives tokenising");
        holdsTokenBytes = holdsTokenBytes || text.find(e.token) != std::string::npos;
    }
    if (holdsTokenBytes) return;

    std::string expanded;
    for (const char c : tokens) {
        std::string_view keyword;
        for (const MimeTokenTable::Entry& e : table.Entries()) {
            if (e.token == c) keyword = e.keyword;
        }
        if (keyword.empty()) {
            expanded += c;
        } else {
            expanded += keyword;
        }
    }
    FuzzCheck(expanded == text, "expanding the tokens gives the text back");
}

}  // namespace kalmo::fuzz
