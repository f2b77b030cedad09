/*
 * Checks how FindArmouredBlock and ArmouredBody pick the first block out of pasted text, one table
 * row per case. A block is found only if a begin marker has a version after "Kalmo ", is followed
 * by a line end and then by a complete end line. A marker with no version is skipped in favour of
 * a later one. Matching is case-sensitive. The last test checks that WrapArmour's output is found
 * again.
 */
#include "armour/ArmouredBlock.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Base64Text.h"

namespace kalmo {
namespace {

// One case: the pasted text, whether a block is expected, and the exact body expected. The body is
// empty when no block is found.
struct BlockRow {
    const char* name;
    std::string text;
    bool found;
    std::string body;  // from just after the begin line's closing dash (else its line end)
};

class FindBlock : public ::testing::TestWithParam<BlockRow> {};

// The two calls are checked separately, so a row shows both the found flag and the body string.
TEST_P(FindBlock, FirstBlockBody) {
    const BlockRow& row = GetParam();
    const ArmouredBlock block = FindArmouredBlock(row.text);
    EXPECT_EQ(block.found, row.found);
    // Bodies come back raw, with quote prefixes and CR, CRLF or LF kept as pasted.
    EXPECT_EQ(std::string(ArmouredBody(row.text)), row.body);
}

// The rows also cover begin lines that mail or chat broke or joined: the body then starts right
// after the marker's closing dash. They also cover the dash forms named in the rows and a lone CR
// at the very end, which counts as no block.
INSTANTIATE_TEST_SUITE_P(
    Rule, FindBlock,
    ::testing::Values(
        BlockRow{"Plain", "--Begin Kalmo 1.1--\r\nQUJD\r\n--End Kalmo Mail--", true, "\r\nQUJD\r\n"},
        BlockRow{"InsideMail", "From: a\nSubject: b\n\n--Begin Kalmo 1.1--\nQUJD\n--End Kalmo Mail--\n-- \nsig", true,
                 "\nQUJD\n"},
        BlockRow{"AnyVersion", "--Begin Kalmo 2.0 beta--\nQUJD\n--End Kalmo Mail--", true, "\nQUJD\n"},
        BlockRow{"FirstOfTwo",
                 "--Begin Kalmo 1.1--\nAAAA\n--End Kalmo Mail--\n--Begin Kalmo 1.1--\nBBBB\n--End Kalmo Mail--", true,
                 "\nAAAA\n"},
        BlockRow{"NoBlank", "--Begin Kalmo1.1--\nQUJD\n--End Kalmo Mail--", false, ""},
        BlockRow{"HintOnly", "--Begin Kalmo\nQUJD\n--End Kalmo Mail--", false, ""},
        // A chat that joins every line: the begin line's closing dash ends it.
        BlockRow{"AllOnOneLine", "--Begin Kalmo 1.1-- QUJD --End Kalmo Mail--", true, " QUJD "},
        BlockRow{"BeginLineBrokenAfterBegin", "Here: --Begin\nKalmo 1.1-- QUJD\nREVG --End\nKalmo Mail--", true,
                 " QUJD\nREVG "},
        BlockRow{"BeginLineBrokenAfterKalmo", "> --Begin Kalmo\n> 1.1--\n> QUJD\n> --End Kalmo Mail--", true,
                 "\n> QUJD\n> "},
        BlockRow{"BrokenMarkerWithoutVersion", "--Begin\nKalmo\nQUJD\n--End Kalmo Mail--", false, ""},
        BlockRow{"VersionWithoutDashOnItsLine", "--Begin Kalmo 2.0 beta\nQUJD\n--End Kalmo Mail--", true, "\nQUJD\n"},
        BlockRow{"SecondMarkerStartsTheBlock",
                 "--Begin Kalmo\nno version\n--Begin Kalmo 1.1--\nQUJD\n--End Kalmo Mail--", true, "\nQUJD\n"},
        BlockRow{"NoEndLine", "--Begin Kalmo 1.1--\nQUJD\n--End Kalmo", false, ""},
        BlockRow{"EndBeforeBegin", "--End Kalmo Mail--\n--Begin Kalmo 1.1--\nQUJD\n", false, ""},
        BlockRow{"CaseSensitive", "--begin kalmo 1.1--\nQUJD\n--End Kalmo Mail--", false, ""},
        // The body comes as it was pasted; LineCleaner cleans it on the way.
        BlockRow{"QuotedKeepsPrefixes", "> --Begin Kalmo 1.1--\n> QUJD\n> --End Kalmo Mail--", true, "\n> QUJD\n> "},
        BlockRow{"EnDashes",
                 "\xE2\x80\x93"
                 "Begin Kalmo 1.1\xE2\x80\x93\nQUJD\n\xE2\x80\x93"
                 "End Kalmo Mail\xE2\x80\x93",
                 true, "\nQUJD\n"},
        BlockRow{"WindowsDashes",
                 "\x97"
                 "Begin Kalmo 1.1\x97\r\nQUJD\r\n\x97"
                 "End Kalmo Mail\x97",
                 true, "\r\nQUJD\r\n"},
        BlockRow{"CrOnly", "--Begin Kalmo 1.1--\rQUJD\r--End Kalmo Mail--", true, "\rQUJD\r"},
        BlockRow{"CrAloneAtTheEnd", "--Begin Kalmo 1.1--\r", false, ""},
        BlockRow{"DashlessBegin", "Begin Kalmo 1.1--\nQUJD\n--End Kalmo Mail--", false, ""},
        BlockRow{"EndLineWithoutItsLastDash", "--Begin Kalmo 1.1--\nQUJD\n--End Kalmo Mail-", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// WrapArmour puts an empty line after the begin line and another before the end line. A body
// without a trailing CRLF gets one, so "QUJD" and "QUJD\r\n" produce the same block.
TEST(ArmouredBlock, WrapIsFoundAgain) {
    const std::string body = "QUJD\r\n";
    const std::string block = WrapArmour(body);
    EXPECT_EQ(block, "--Begin Kalmo 1.1--\r\n\r\nQUJD\r\n\r\n--End Kalmo Mail--");
    EXPECT_EQ(std::string(ArmouredBody(block)), "\r\n\r\nQUJD\r\n\r\n");
    EXPECT_EQ(WrapArmour("QUJD"), "--Begin Kalmo 1.1--\r\n\r\nQUJD\r\n\r\n--End Kalmo Mail--");
}

}  // namespace
}  // namespace kalmo
