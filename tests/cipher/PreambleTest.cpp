// The preamble reader as a unit: entries fed in runs of any size read as they
// do whole, every cut short of an entry's end asks for more, and the header
// faults get their verdicts. The writer's layout reads back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cipher/Preamble.h"

namespace kalmo {
namespace {

struct ReadEntry {
    int length;
    std::string name;
    std::string payload;
    bool operator==(const ReadEntry&) const = default;
};

struct ReadPreamble {
    std::vector<ReadEntry> entries;
    bool ended = false;
    std::string rest;  // the bytes after the preamble, or those not yet read
};

// Feeds bytes in runs of run bytes (0: all at once) the way the engine does:
// the received bytes are kept until the reader takes an entry or ends.
ReadPreamble Feed(std::string_view bytes, std::size_t run) {
    ReadPreamble read;
    PreambleReader reader;
    std::string pending;
    for (std::size_t at = 0; at < bytes.size() && !read.ended;) {
        const std::size_t n = run == 0 ? bytes.size() : std::min(run, bytes.size() - at);
        pending.append(bytes.substr(at, n));
        at += n;
        for (;;) {
            const PreambleStep step = reader.Next(pending);
            if (step.verdict == PreambleVerdict::Entry) {
                read.entries.push_back({step.length, std::string(step.name), std::string(step.payload)});
                pending.erase(0, step.size);
                continue;
            }
            if (step.verdict == PreambleVerdict::End) {
                read.ended = true;
                pending.erase(0, step.size);
                pending.append(bytes.substr(at));
            }
            EXPECT_TRUE(step.verdict == PreambleVerdict::End || step.verdict == PreambleVerdict::NeedHeader ||
                        step.verdict == PreambleVerdict::NeedPayload)
                << "verdict " << static_cast<int>(step.verdict);
            break;
        }
    }
    read.rest = pending;
    return read;
}

// Entries whose payloads hold the reader's own markers, a long name before
// short ones, a name with a ":", an empty payload; then the terminator and a
// body that starts like an entry.
std::string WrittenPreamble() {
    std::string payload;
    for (int i = 0; i < 300; ++i) payload += static_cast<char>("]:[\n\0x"[i % 6]);
    std::string bytes;
    AppendPreambleEntry(bytes, payload.size(), "carol.with.a.long.address@mail.example.net", payload);
    AppendPreambleEntry(bytes, 5, "ex:tra", "ab]cd");
    AppendPreambleEntry(bytes, 0, "opt", "");
    AppendPreambleEntry(bytes, 3, "bob@example.org", "[1:");
    ClosePreamble(bytes);
    return bytes + "[9:body]";
}

TEST(PreambleReader, RunsOfAnySizeReadAsWhole) {
    const std::string bytes = WrittenPreamble();
    const ReadPreamble whole = Feed(bytes, 0);
    ASSERT_TRUE(whole.ended);
    ASSERT_EQ(whole.entries.size(), 4u);
    EXPECT_EQ(whole.entries[0].length, 300);
    EXPECT_EQ(whole.entries[1], (ReadEntry{5, "ex:tra", "ab]cd"}));
    EXPECT_EQ(whole.entries[2], (ReadEntry{0, "opt", ""}));
    EXPECT_EQ(whole.entries[3], (ReadEntry{3, "bob@example.org", "[1:"}));
    EXPECT_EQ(whole.rest, "[9:body]");  // the line feed is taken, the body is not
    // Every alignment of run borders with the entries' brackets.
    for (std::size_t run = 1; run <= bytes.size(); run += run < 64 ? 1 : 61) {
        const ReadPreamble cut = Feed(bytes, run);
        EXPECT_TRUE(cut.ended) << run;
        EXPECT_EQ(cut.entries, whole.entries) << run;
        EXPECT_EQ(cut.rest, whole.rest) << run;
    }
}

TEST(PreambleReader, EveryCutShortOfTheEntryNeedsMore) {
    std::string entry;
    AppendPreambleEntry(entry, 6, "dave@example.com", "]]:[\n]");
    const std::size_t close = entry.find(']');
    PreambleReader reused;  // also remembers how far it searched
    for (std::size_t cut = 0; cut < entry.size(); ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        const std::string_view part = std::string_view(entry).substr(0, cut);
        PreambleReader fresh;
        for (const PreambleStep& step : {fresh.Next(part), reused.Next(part)}) {
            EXPECT_EQ(step.size, 0u);
            if (cut <= close) {
                EXPECT_EQ(step.verdict, PreambleVerdict::NeedHeader);
            } else {
                EXPECT_EQ(step.verdict, PreambleVerdict::NeedPayload);
                EXPECT_EQ(step.length, 6);
                EXPECT_EQ(step.name, "dave@example.com");
            }
        }
    }
    const PreambleStep whole = reused.Next(entry);
    EXPECT_EQ(whole.verdict, PreambleVerdict::Entry);
    EXPECT_EQ(whole.size, entry.size());
    EXPECT_EQ(whole.payload, "]]:[\n]");
}

struct HeaderCase {
    const char* name;
    std::string bytes;
    PreambleVerdict verdict;
    int length;
    std::string entryName;
    std::size_t size;
};

class PreambleHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(PreambleHeader, GetsItsVerdict) {
    const HeaderCase& c = GetParam();
    PreambleReader reader;
    const PreambleStep step = reader.Next(c.bytes);
    EXPECT_EQ(step.verdict, c.verdict);
    EXPECT_EQ(step.length, c.length);
    EXPECT_EQ(step.name, c.entryName);
    EXPECT_EQ(step.size, c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreambleHeader,
    testing::Values(
        HeaderCase{"NoColon", "[256carol@example.net]xyz", PreambleVerdict::Corrupt, 0, "", 0},
        HeaderCase{"ColonAfterTheBracket", "[5]:ab", PreambleVerdict::Corrupt, 0, "", 0},
        HeaderCase{"NegativeLength", "[-5:x@y]abcde", PreambleVerdict::BadLength, -5, "x@y", 0},
        HeaderCase{"HugeNegativeLength", "[-99999999999:x@y]", PreambleVerdict::BadLength, -2147483647 - 1, "x@y", 0},
        // Saturated, not wrapped round to a small or negative length.
        HeaderCase{"HugeLength", "[99999999999:x@y]abc", PreambleVerdict::NeedPayload, 2147483647, "x@y", 0},
        HeaderCase{"MinusZero", "[-0:opt]", PreambleVerdict::Entry, 0, "opt", 8},
        HeaderCase{"AtoiLength", "[ +3x:opt]abcdef", PreambleVerdict::Entry, 3, "opt", 13},
        HeaderCase{"NoDigits", "[:opt]", PreambleVerdict::Entry, 0, "opt", 6},
        HeaderCase{"LineFeedEnds", "\n[1:a]b", PreambleVerdict::End, 0, "", 1},
        HeaderCase{"OtherByteEnds", "x\n", PreambleVerdict::End, 0, "", 0},
        HeaderCase{"NothingYet", "", PreambleVerdict::NeedHeader, 0, "", 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalmo
