// MimeTokenTable: the fixed list of common MIME header keywords and the
// one-byte tokens that stand for them in a message's cleartext. Only this
// direction exists; a reader skips the tokenised lines without looking.
//
// Entries are applied in table order, so a longer keyword placed before a
// shorter one it contains wins ("text/plain;" before "text/", "111" before
// "11"). Tokens are 0x01..0x1E without TAB, LF and CR, and no keyword holds a
// byte below 0x20, so a replacement never creates or breaks a line.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kalmo {

class MimeTokenTable {
public:
    struct Entry {
        std::string_view keyword;
        char token;
    };
    static constexpr std::size_t kEntries = 27;

    MimeTokenTable();
    ~MimeTokenTable() = default;

    // text with every occurrence of every keyword replaced by its token, the
    // entries taken in table order. Case-sensitive. On any internal failure
    // the text comes back unchanged.
    std::string Tokenise(std::string text) const;

    const std::array<Entry, kEntries>& Entries() const { return entries; }

private:
    std::array<Entry, kEntries> entries;
};

// The two content lines every cleartext carries, before tokenising.
inline constexpr std::string_view kContentTypeLine = " text/plain; charset=\"us-ascii\"";
inline constexpr std::string_view kTransferEncodingLine = " 7bit";

}  // namespace kalmo
