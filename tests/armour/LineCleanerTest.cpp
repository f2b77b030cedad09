// The tolerant reading of a block's body: the cleaning of each mangling, the
// stream cut anywhere, the bounded look-ahead, and the fast scan of clean
// lines agreeing with the byte-by-byte one.
#include "armour/LineCleaner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "armour/PlainScan.h"

namespace kalmo {
namespace {

const std::string kEnd(kArmourEndLine);

struct Cleaned {
    std::string kept;
    bool endLine = false;
    std::size_t foreignLine = 0;
    std::uint64_t base64Chars = 0;
    std::size_t mostUndecided = 0;  // the most bytes left unread at a NeedMore
};

// Runs a cleaner over body the way the road does: the text arrives in
// pieces ending at the cuts, then in pieces of `piece` bytes; each step
// works on what has arrived and is not yet used.
Cleaned Clean(std::string_view body, std::vector<std::size_t> cuts = {}, std::size_t piece = std::string::npos,
              std::size_t beginLine = 1) {
    std::sort(cuts.begin(), cuts.end());
    LineCleaner cleaner(beginLine);
    Cleaned out;
    std::size_t arrived = 0;
    std::size_t used = 0;
    for (;;) {
        const bool atEnd = arrived == body.size();
        const CleanStep step = cleaner.Next(body.substr(used, arrived - used), atEnd);
        if (step.kind == CleanStep::Keep) out.kept += body.substr(used, step.size);
        if (step.kind == CleanStep::Keep || step.kind == CleanStep::Skip) {
            EXPECT_GT(step.size, 0u);
            used += step.size;
            continue;
        }
        if (step.kind == CleanStep::EndLine) {
            out.endLine = true;
            EXPECT_EQ(body.substr(used).find_first_of("-\x96\x97\xE2"), 0u);
            break;
        }
        out.mostUndecided = std::max(out.mostUndecided, arrived - used);
        if (atEnd) break;
        const auto cut = std::upper_bound(cuts.begin(), cuts.end(), arrived);
        const std::size_t next =
            cut != cuts.end() ? *cut : (piece == std::string::npos ? body.size() : arrived + piece);
        arrived = std::min(body.size(), next);
    }
    out.foreignLine = cleaner.ForeignLine();
    out.base64Chars = cleaner.Base64Chars();
    return out;
}

std::uint64_t AlphabetCount(std::string_view text) {
    return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' || c == '=';
    }));
}

struct CleanRow {
    const char* name;
    std::string body;  // from the begin line's line end on
    std::string kept;
    std::size_t foreignLine;  // counted from the begin line as line 1
    bool endLine;
};
void PrintTo(const CleanRow& row, std::ostream* os) { *os << row.name; }

class CleanBody : public ::testing::TestWithParam<CleanRow> {};

// Whole, a byte at a time, and cut once at every position: the same text.
TEST_P(CleanBody, KeepsWhatTheCodecNeedsHoweverTheTextIsCut) {
    const CleanRow& row = GetParam();
    const Cleaned whole = Clean(row.body);
    EXPECT_EQ(whole.kept, row.kept);
    EXPECT_EQ(whole.foreignLine, row.foreignLine);
    EXPECT_EQ(whole.endLine, row.endLine);
    EXPECT_EQ(whole.base64Chars, AlphabetCount(whole.kept));

    std::vector<Cleaned> runs{Clean(row.body, {}, 1)};
    for (std::size_t cut = 1; cut < row.body.size(); ++cut) runs.push_back(Clean(row.body, {cut}));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].kept, whole.kept) << "run " << i;
        EXPECT_EQ(runs[i].foreignLine, whole.foreignLine) << "run " << i;
        EXPECT_EQ(runs[i].endLine, whole.endLine) << "run " << i;
        EXPECT_EQ(runs[i].base64Chars, whole.base64Chars) << "run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Manglings, CleanBody,
    ::testing::Values(
        CleanRow{"Clean", "\r\nQUJDREVG\r\nR0g=\r\n" + kEnd, "\r\nQUJDREVG\r\nR0g=\r\n", 0, true},
        CleanRow{"Quoted", "\r\n> QUJDREVG\r\n> R0g=\r\n> " + kEnd, "\r\nQUJDREVG\r\nR0g=\r\n", 0, true},
        CleanRow{"QuotedEveryWay", "\n>> QUJD\n> > REVG\n>R0g=\n > \t>  " + kEnd, "\nQUJD\nREVG\nR0g=\n", 0, true},
        CleanRow{"Indented", "\n    QUJD\n\t\tREVG\n \t R0g=\n  " + kEnd, "\nQUJD\nREVG\nR0g=\n", 0, true},
        CleanRow{"TrailingBlanks", "\nQUJD  \nREVG\t\nR0g= \t \n" + kEnd, "\nQUJD\nREVG\nR0g=\n", 0, true},
        CleanRow{"QuotedWithTrailingBlanks", "\n> QUJD  \r\n> REVG \r\n", "\nQUJD\r\nREVG\r\n", 0, false},
        CleanRow{"WideBlanks",
                 "\n\xC2\xA0QUJD\xC2\xA0\n\xE2\x80\x8BREVG\xE2\x80\x8C\n\xEF\xBB\xBFR0g=\xA0\xE2\x80\x8D\n\xA0" + kEnd,
                 "\nQUJD\nREVG\nR0g=\n", 0, true},
        CleanRow{"CrOnly", "\rQUJD  \r> REVG\rR0g=\r" + kEnd, "\rQUJD\rREVG\rR0g=\r", 0, true},
        CleanRow{"MixedLineEnds", "\r\nQUJD \rREVG\n\nR0g=\r\n" + kEnd, "\r\nQUJD\rREVG\n\nR0g=\r\n", 0, true},
        CleanRow{"OnlyJunkLines", "\n> \n>\n \nQUJD\n" + kEnd, "\n\n\n\nQUJD\n", 0, true},
        CleanRow{"EnDashEnd",
                 "\nQUJD\n\xE2\x80\x93"
                 "End Kalmo Mail\xE2\x80\x93",
                 "\nQUJD\n", 0, true},
        CleanRow{"EmDashEnd",
                 "\nQUJD\n\xE2\x80\x94"
                 "End Kalmo Mail\xE2\x80\x94 after",
                 "\nQUJD\n", 0, true},
        CleanRow{"WindowsDashesEnd",
                 "\nQUJD\n\x96"
                 "End Kalmo Mail\x97",
                 "\nQUJD\n", 0, true},
        CleanRow{"MixedDashesEnd", "\nQUJD\n--End Kalmo Mail\xE2\x80\x94", "\nQUJD\n", 0, true},
        CleanRow{"EndLineAfterTextAndBlanks", "\nQUJD   " + kEnd, "\nQUJD", 0, true},
        CleanRow{"ThirdDashIsText", "\nQUJD\n-" + kEnd, "\nQUJD\n-", 3, true},
        // A reflow joins lines with a blank, or breaks a long one after one.
        CleanRow{"BlanksInsideALine", "\nQU JD\tRE\xC2\xA0VG \xA0R0g=\n" + kEnd, "\nQUJDREVGR0g=\n", 0, true},
        CleanRow{"JoinedLinesThenEndLine", "\nQUJD REVG R0g= " + kEnd, "\nQUJDREVGR0g=", 0, true},
        // The end line's words broken over a line end, with a quote prefix or
        // the last Base64 text before them.
        CleanRow{"EndLineBrokenAfterEnd", "\nQUJD REVG --End\nKalmo Mail--", "\nQUJDREVG", 0, true},
        CleanRow{"EndLineBrokenAfterKalmo", "\n> QUJD --End Kalmo\r\n> Mail--", "\nQUJD", 0, true},
        CleanRow{"EndLineBrokenTypographic",
                 "\nQUJD \xE2\x80\x93"
                 "End\nKalmo Mail\xE2\x80\x93",
                 "\nQUJD", 0, true},
        CleanRow{"EndLineBrokenTwice", "\nQUJD --End\nKalmo\nMail--", "\nQUJD--End\nKalmo\nMail--", 2, false},
        CleanRow{"EndLineWordsApart", "\nQUJD --End\n\nKalmo Mail--", "\nQUJD--End\n\nKalmoMail--", 2, false},
        CleanRow{"OtherCharacter", "\nQUJD\nRE*G\n" + kEnd, "\nQUJD\nRE*G\n", 3, true},
        CleanRow{"InsertedLine", "\nQUJD\n[quoted text hidden]\nREVG\n" + kEnd, "\nQUJD\n[quotedtexthidden]\nREVG\n",
                 3, true},
        CleanRow{"QuoteInsideALine", "\nQU>JD\n" + kEnd, "\nQU>JD\n", 2, true},
        // The A0 of a UTF-8 character is not taken for a Latin-1 no-break space.
        CleanRow{"AccentedLetterAtLineEnd", "\nQUJD\xC3\xA0\n" + kEnd, "\nQUJD\xC3\xA0\n", 2, true},
        CleanRow{"UnknownSequence", "\n\xE2\x80\x99QUJD\n" + kEnd, "\n\xE2\x80\x99QUJD\n", 2, true},
        CleanRow{"EndLineLookalike", "\nQUJD--End Kalmo Mai\n" + kEnd, "\nQUJD--EndKalmoMai\n", 2, true},
        CleanRow{"NoTrailingDash", "\nQUJD\n--End Kalmo Mail", "\nQUJD\n--EndKalmoMail", 3, false},
        CleanRow{"NoEndLine", "\n> QUJD  \n> REVG", "\nQUJD\nREVG", 0, false},
        CleanRow{"EndsInBlanks", "\nQUJD  ", "\nQUJD", 0, false},
        CleanRow{"EndsInsideASequence", "\nQUJD\xE2\x80", "\nQUJD\xE2\x80", 2, false}),
    [](const ::testing::TestParamInfo<CleanRow>& info) { return std::string(info.param.name); });

TEST(LineCleaner, LinesAreCountedFromTheBeginLine) {
    EXPECT_EQ(Clean("\r\nQUJD\r\nRE*G\r\n" + kEnd, {}, std::string::npos, 7).foreignLine, 9u);
    EXPECT_EQ(Clean("\rQUJD\r\rRE*G\r" + kEnd, {}, std::string::npos, 7).foreignLine, 10u);
    // The first line that holds one is named, not a later one.
    EXPECT_EQ(Clean("\n*\n*\n" + kEnd, {}, std::string::npos, 7).foreignLine, 8u);
}

// A crafted body cannot make the cleaner hold on to more than a bounded
// stretch: a megabyte of blanks inside a line and of quote marks at a line
// start are dropped as they come, and an end line whose gap runs on and on
// is text like any other.
TEST(LineCleaner, LooksAheadOnlyABoundedStretch) {
    const std::string run((std::size_t{1} << 20) + 100, ' ');
    std::string quotes;
    while (quotes.size() < run.size()) quotes += "> ";
    const std::string body = "\nQU" + run + "JD\n" + quotes + "REVG" + run + "\n--End" + run + "Kalmo Mail--\n" + kEnd;
    const Cleaned out = Clean(body, {}, 65536);
    EXPECT_TRUE(out.endLine);
    EXPECT_LE(out.mostUndecided, kMaxUndecided);
    EXPECT_EQ(out.foreignLine, 4u);
    EXPECT_EQ(out.kept, "\nQUJD\nREVG\n--EndKalmoMail--\n");
}

TEST(LineCount, CrLfLfAndCrAloneEachEndOneLine) {
    const std::string text = "a\r\nb\nc\rd\r\r\n\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        LineCount count;
        count.Add(std::string_view(text).substr(0, cut));
        count.Add(std::string_view(text).substr(cut));
        EXPECT_EQ(count.Ends(), 6u) << cut;
    }
}

// ---- markers -------------------------------------------------------------

TEST(ArmourMarkers, DashesMayBeTypographic) {
    struct Row {
        std::string text;
        bool begin;  // holds a begin marker
        bool hint;   // holds the window's hint
    };
    const Row rows[] = {
        {"--Begin Kalmo 1.1--", true, true},
        {"> \xC2\xA0--Begin Kalmo 1.1--", true, true},
        {"\xE2\x80\x93"
         "Begin Kalmo 1.1\xE2\x80\x93",
         true, true},
        {"\xE2\x80\x94"
         "Begin Kalmo 1.1",
         true, true},
        {"\x96"
         "Begin Kalmo 1.1\x96",
         true, true},
        {"\x97"
         "Begin Kalmo ",
         true, true},
        {"--Begin Kalmo1.1--", false, true},
        {"-Begin Kalmo 1.1--", false, false},
        {"Begin Kalmo 1.1", false, false},
        {"\x80\x93"
         "Begin Kalmo 1.1",
         false, false},
        {"--Begin Kalm", false, false},
        // Broken by a reflow at a blank, quoted or not.
        {"note: --Begin\nKalmo 1.1--", true, true},
        {"> --Begin Kalmo\r\n> 1.1--", true, true},
        {"--Begin\n\nKalmo 1.1--", false, false},
        {"--Begin\nKalmo", false, true},
    };
    for (const Row& row : rows) {
        const ArmourMarker marker = FindBeginMarker(row.text);
        EXPECT_EQ(marker.found, row.begin) << row.text;
        if (marker.found) {
            EXPECT_EQ(row.text.substr(marker.at + marker.size - 5, 5), "Kalmo") << row.text;
        }
        EXPECT_EQ(HoldsArmourHint(row.text), row.hint) << row.text;
    }
}

TEST(ArmourMarkers, EndLineIsToldOnlyWhenWhole) {
    struct Row {
        std::string text;
        MarkerMatch match;
        std::size_t size;
    };
    const Row rows[] = {
        {"--End Kalmo Mail--", MarkerMatch::Yes, 18},
        {"--End Kalmo Mail-- and more", MarkerMatch::Yes, 18},
        {"\xE2\x80\x93"
         "End Kalmo Mail\xE2\x80\x94",
         MarkerMatch::Yes, 20},
        {"\x96"
         "End Kalmo Mail--",
         MarkerMatch::Yes, 17},
        {"--End Kalmo Mail-", MarkerMatch::Maybe, 0},
        {"--End Kal", MarkerMatch::Maybe, 0},
        {"-", MarkerMatch::Maybe, 0},
        {"\xE2\x80", MarkerMatch::Maybe, 0},
        {"--End Kalmo Mail ", MarkerMatch::No, 0},
        {"--End\n> Kalmo Mail--", MarkerMatch::Yes, 20},
        {"--End Kalmo\r\nMail\xE2\x80\x93", MarkerMatch::Yes, 20},
        {"--End \r", MarkerMatch::Maybe, 0},
        {"--End\nKalmo\nMail--", MarkerMatch::No, 0},
        {"--End\n\nKalmo Mail--", MarkerMatch::No, 0},
        {"--EndKalmo Mail--", MarkerMatch::No, 0},
        {"-End Kalmo Mail--", MarkerMatch::No, 0},
        {"--end Kalmo Mail--", MarkerMatch::No, 0},
    };
    for (const Row& row : rows) {
        std::size_t size = 0;
        EXPECT_EQ(EndMarkerAt(row.text, size), row.match) << row.text;
        EXPECT_EQ(size, row.size) << row.text;
    }
}

// ---- the fast scan ----------------------------------------------------------

PlainScan ScanWith(PlainScanWidth width, std::string_view text) {
    PlainScan scan;
    if (!ScanPlainWith(width, text, scan)) ADD_FAILURE() << "no such scan here";
    return scan;
}

void ExpectSameScans(std::string_view text, const std::string& what) {
    const PlainScan bytes = ScanWith(PlainScanWidth::Byte, text);
    std::vector<PlainScanWidth> widths{PlainScanWidth::Vector16, PlainScanWidth::Vector32};
    for (PlainScanWidth width : widths) {
        PlainScan scan;
        if (!ScanPlainWith(width, text, scan)) continue;
        ASSERT_EQ(scan.size, bytes.size) << what << " width " << static_cast<int>(width);
        ASSERT_EQ(scan.lfs, bytes.lfs) << what << " width " << static_cast<int>(width);
        ASSERT_EQ(scan.crs, bytes.crs) << what << " width " << static_cast<int>(width);
    }
    const PlainScan chosen = ScanPlain(text);
    ASSERT_EQ(chosen.size, bytes.size) << what;
    ASSERT_EQ(chosen.lfs, bytes.lfs) << what;
}

TEST(PlainScan, ByteScanFollowsTheAlphabet) {
    const PlainScan scan = ScanWith(PlainScanWidth::Byte, "AZaz09+/=\r\n\n\r\nQ\rX");
    EXPECT_EQ(scan.size, 15u);  // up to the CR without its LF
    EXPECT_EQ(scan.lfs, 3u);
    EXPECT_EQ(scan.crs, 2u);
}

// Every byte value at every position of a vector, and a CR at a vector's
// last lane with its LF in the next.
TEST(PlainScan, EveryByteAtEveryLaneMatchesTheByteScan) {
    for (int b = 0; b < 256; ++b) {
        for (std::size_t at = 0; at < 70; at += 1) {
            std::string text(140, 'Q');
            text[at] = static_cast<char>(b);
            ExpectSameScans(text, "byte " + std::to_string(b) + " at " + std::to_string(at));
            if (b == '\r') {
                text[at + 1] = '\n';
                ExpectSameScans(text, "CR LF at " + std::to_string(at));
            }
        }
    }
}

// Long clean runs of every line-end kind (line ends counted over many sums),
// stopped somewhere by one other byte.
TEST(PlainScan, LongRunsCountTheirLineEnds) {
    std::mt19937 rng(3);
    const char* ends[] = {"\r\n", "\n"};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const std::size_t length = 1 + rng() % 40000;
        while (text.size() < length) {
            text += std::string(1 + rng() % 80, "ABCabc019+/="[rng() % 12]);
            text += ends[rng() % 2];
        }
        if (round % 2 == 1) text[rng() % text.size()] = "\r >\xC2-"[rng() % 5];
        ExpectSameScans(text, "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace kalmo
