/*
 * Tests MimeTokenTable::Tokenise against a table of inputs and their expected byte strings, and
 * checks properties that hold across every entry of the table. Each parameter row carries a name,
 * which becomes the suffix of its test case so that a failure reports which row broke.
 */
#include "armour/MimeTokenTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kalmo {
namespace {

// One row: name labels the generated case, input goes to Tokenise, and expected is the whole
// output that call must return.
struct TokenRow {
    const char* name;
    std::string input;
    std::string expected;
};

class MimeTokens : public ::testing::TestWithParam<TokenRow> {};

TEST_P(MimeTokens, Tokenise) {
    const MimeTokenTable table;
    EXPECT_EQ(table.Tokenise(GetParam().input), GetParam().expected);
}

// Literals such as "\x11" "1" are split because a hex escape swallows every hex digit after it, so
// "\x111" would be read as a single escape; Empty shows that empty input gives empty output, and
// NoKeyword shows that text with no keyword passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Table, MimeTokens,
                         ::testing::Values(TokenRow{"Empty", "", ""},
                                           TokenRow{"NoKeyword", "Hello, world", "Hello, world"},
                                           // The two lines every cleartext carries.
                                           TokenRow{"ContentType", " text/plain; charset=\"us-ascii\"",
                                                    std::string("\x20\x01\x20\x07\x10\x22", 6)},
                                           TokenRow{"TransferEncoding", " 7bit", std::string("\x20\x08", 2)},
                                           TokenRow{"LowerIso", "iso-8859-1",
                                                    "\x11"
                                                    "1"},
                                           TokenRow{"UpperIsoIsAnotherEntry", "ISO-8859-1", "\x17-\x1A-1"},
                                           TokenRow{"LongerBeforeShorter", "1111",
                                                    "\x18"
                                                    "1"},
                                           TokenRow{"RepeatedKeyword", "8bit and 8bit", "\x12 and \x12"},
                                           TokenRow{"CaseMatters", "Boundary boundary=\"x\"", "\x1D \x06x\""},
                                           TokenRow{"ContainedKeywords", "----=_NextPart_000_00", "\x0E\x16_\x1B"},
                                           TokenRow{"TextPrefix", "text/html", "\x14\x04"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every token must be a byte from 0x01 to 0x1E other than tab, LF or CR, and every keyword byte is
// 0x20 or above, so no token byte can occur inside keyword text.
TEST(MimeTokenTable, TokensAvoidLineBreaksAndTabs) {
    const MimeTokenTable table;
    std::set<char> tokens;
    for (const auto& e : table.Entries()) {
        EXPECT_GE(e.token, '\x01');
        EXPECT_LE(e.token, '\x1E');
        EXPECT_NE(e.token, '\t');
        EXPECT_NE(e.token, '\n');
        EXPECT_NE(e.token, '\r');
        tokens.insert(e.token);
        for (char c : e.keyword) EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
    }
    // The set only grows for distinct values, so a size equal to kEntries means no two entries
    // share a token.
    EXPECT_EQ(tokens.size(), MimeTokenTable::kEntries);
}

}  // namespace
}  // namespace kalmo
