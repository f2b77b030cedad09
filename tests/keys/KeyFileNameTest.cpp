/*
 * Runs Keychain::ParseKeyFileName over a table of file names and checks which ones are taken as
 * key files, what address comes out of the last path component, and whether the name marks a
 * private key. Each run starts both outputs at sentinel values, so the test can tell what the
 * parser actually wrote. A second test pins down which output is written before a name is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "keys/Keychain.h"

namespace kalmo {
namespace {

// One row of the table; the address and kind are compared only when the name is expected to be
// accepted.
struct NameCase {
    const char* name;
    bool accepted;
    const char* address;  // when accepted
    bool isPrivate;       // when accepted
};

// Lets gtest name a failing case by its file name instead of dumping the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class KeyFileNameRule : public testing::TestWithParam<NameCase> {};

TEST_P(KeyFileNameRule, AcceptsOnlyTheExactSuffixAtTheEnd) {
    const NameCase& c = GetParam();
    // Sentinels that differ from most expected results, so an output the parser never set shows up
    // as a mismatch.
    std::string address = "untouched";
    bool isPrivate = true;
    const bool accepted = Keychain::ParseKeyFileName(c.name, address, isPrivate);
    // ASSERT stops here on a wrong verdict, so the output checks below never run on a refused
    // name.
    ASSERT_EQ(accepted, c.accepted);
    // Outputs are compared only on acceptance, because a refused name may still have cleared the
    // kind, as the next test shows.
    if (accepted) {
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(isPrivate, c.isPrivate);
    }
}

// Matching is case-sensitive and needs "#" right before the suffix at the very end:
// "a#.pubrsa#.pubrsa" is refused while "a#.pubrsa#.privrsa" gives address "a", and a trailing "/"
// refuses the name.
INSTANTIATE_TEST_SUITE_P(
    Names, KeyFileNameRule,
    testing::Values(NameCase{"a@b.com#.pubrsa", true, "a@b.com", false},
                    NameCase{"a@b.com#.privrsa", true, "a@b.com", true},
                    NameCase{"/dir/a@b.com#.privrsa", true, "a@b.com", true},
                    NameCase{"/home/x/keys/Alice@Example.COM#.pubrsa", true, "Alice@Example.COM", false},
                    NameCase{"@example.com#.pubrsa", true, "@example.com", false},
                    // Two "#": the address ends at the first.
                    NameCase{"x#y#.pubrsa", true, "x", false},
                    // The public suffix is first found at the end; the earlier private one does not count.
                    NameCase{"a#.privrsa#.pubrsa", true, "a", false},
                    // A "#" or a suffix in a directory name belongs to no key file name.
                    NameCase{"/k#eys/a@b.com#.pubrsa", true, "a@b.com", false},
                    NameCase{"/x#.pubrsa/a@b.com#.privrsa", true, "a@b.com", true},
                    NameCase{"#.pubrsa", false, "", false}, NameCase{"#.privrsa", false, "", false},
                    NameCase{"/dir/#.privrsa", false, "", false}, NameCase{"a@b.com#.PUBRSA", false, "", false},
                    NameCase{"a@b.com#.PrivRsa", false, "", false}, NameCase{"a@b.com#.pubrsa.bak", false, "", false},
                    NameCase{"a@b.com.pubrsa", false, "", false}, NameCase{"a@b.com#pubrsa", false, "", false},
                    NameCase{"a#.pubrsa#.pubrsa", false, "", false}, NameCase{"a#.privrsa#.privrsa", false, "", false},
                    NameCase{"a#.pubrsa#.privrsa", true, "a", true}, NameCase{"a#", false, "", false},
                    NameCase{"", false, "", false}, NameCase{"/dir/a@b.com#.pubrsa/", false, "", false}));

TEST(KeyFileNameRule, KindIsClearedOnceAHashIsFoundButAddressOnlyAfterTheSuffixTests) {
    std::string address = "before";
    bool isPrivate = true;
    EXPECT_FALSE(Keychain::ParseKeyFileName("a@b.com.pubrsa", address, isPrivate));
    EXPECT_TRUE(isPrivate) << "no \"#\": outputs left alone";

    // This name holds a "#" but no known suffix, so the kind is already cleared while the address
    // keeps its sentinel.
    EXPECT_FALSE(Keychain::ParseKeyFileName("a@b.com#.txt", address, isPrivate));
    EXPECT_FALSE(isPrivate);
    EXPECT_EQ(address, "before");
}

}  // namespace
}  // namespace kalmo
