/*
 * Checks that RecipientList::Add reduces a recipient as written to its bare address before
 * appending it, and appends nothing when no address remains. It also checks that the list keeps
 * insertion order and repeats, that a copy keeps its entries after Clear on the original, and that
 * Contains matches whole entries ignoring only ASCII letter case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/RecipientList.h"

namespace kalmo {
namespace {

// One Add row: name becomes the test's suffix, input goes to Add, and stored is the single entry
// expected afterwards.
struct AddCase {
    const char* name;
    std::string input;
    std::string stored;  // empty: nothing is appended
};

class RecipientListAdd : public testing::TestWithParam<AddCase> {};

TEST_P(RecipientListAdd, NormalisesBeforeAppending) {
    RecipientList list;
    list.Add(GetParam().input);
    if (GetParam().stored.empty()) {
        EXPECT_EQ(list.Size(), 0u);
        EXPECT_EQ(list.begin(), list.end());
    } else {
        // ASSERT, so a wrong size stops the test before begin is dereferenced.
        ASSERT_EQ(list.Size(), 1u);
        EXPECT_EQ(*list.begin(), GetParam().stored);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecipientListAdd,
    testing::Values(AddCase{"Bare", "alice@example.com", "alice@example.com"},
                    AddCase{"CaseKept", "Alice@Example.COM", "Alice@Example.COM"},
                    AddCase{"DisplayName", "Alice Example <alice@example.com>", "alice@example.com"},
                    AddCase{"BlanksInsideBrackets", "Alice < alice@example.com\t>", "alice@example.com"},
                    AddCase{"OnlyOpeningBracket", "Alice <alice@example.com", "alice@example.com"},
                    AddCase{"OnlyClosingBracket", "alice@example.com> trailing", "alice@example.com"},
                    AddCase{"SurroundingWhiteSpace", " \t\v\falice@example.com \r ", "alice@example.com"},
                    AddCase{"LeadingCrLfDropped", "\r\nalice@example.com", "alice@example.com"},
                    AddCase{"LeadingLfDropped", "\nalice@example.com", "alice@example.com"},
                    // A line feed further in cuts the text there instead.
                    AddCase{"SecondLineCut", "alice@example.com\r\nbob@example.org", "alice@example.com"},
                    AddCase{"LineFeedAtTwo", "  \nbob@example.org", ""},
                    AddCase{"LeadingLfThenSecondLine", "\nalice@example.com\nbob@example.org", "alice@example.com"},
                    AddCase{"Empty", "", ""}, AddCase{"Blank", " \t\r\n ", ""},
                    AddCase{"EmptyBrackets", "Alice <>", ""}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST(RecipientList, KeepsOrderAndRepeats) {
    RecipientList list;
    list.Add("b@x");
    list.Add("a@x");
    list.Add("b@x");
    const std::vector<std::string> walked(list.begin(), list.end());
    EXPECT_EQ(walked, (std::vector<std::string>{"b@x", "a@x", "b@x"}));
    // The copy is taken before Clear, so its size of three shows the two lists do not share
    // entries.
    RecipientList copy = list;
    list.Clear();
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(copy.Size(), 3u);
}

TEST(RecipientList, ContainsIgnoresAsciiCaseOnly) {
    RecipientList list;
    list.Add("@Example.com");
    EXPECT_TRUE(list.Contains("@example.COM"));
    EXPECT_FALSE(list.Contains("@example.co"));
    EXPECT_FALSE(list.Contains("@example.com "));
    // The length of fifteen keeps the embedded NUL, the x and the literal's terminator, so the
    // probe is longer than the entry and must not match.
    EXPECT_FALSE(list.Contains(std::string("@example.com\0x", 15)));
    list.Add("\xC9t\xE9@x");  // 8-bit letters compare exactly
    // Only T/t and X/x differ here, in ASCII case; the 8-bit bytes are identical.
    EXPECT_TRUE(list.Contains("\xC9T\xE9@X"));
    EXPECT_FALSE(list.Contains("\xE9t\xE9@x"));
}

}  // namespace
}  // namespace kalmo
