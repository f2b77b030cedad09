// The inflater of a message body on plain zlib streams: its text against a
// plain block-by-block inflate that cuts each step at its first NUL, for
// texts with and without NULs, cut into runs of many sizes; the pieces it
// hands on stay within their bound however well the text compresses.
#include "cipher/TextInflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kalmo {
namespace {

constexpr std::size_t kBlock = TextInflater::kBlockSize;

// One zlib stream as the message body carries it (level 1, window bits 9,
// memory level 9), filled up to whole blocks.
std::string Compress(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 9, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + kBlock, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    out.resize((out.size() + kBlock - 1) / kBlock * kBlock, '\x5a');
    return out;
}

// The text by definition: each 16-byte block inflated on its own step (the
// last with Z_FINISH), the step's output cut at its first NUL.
std::string StepByStep(const std::string& body, bool& cut) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 9), Z_OK);
    std::string text, area(1 << 16, '\0');
    cut = false;
    for (std::size_t at = 0; at < body.size(); at += kBlock) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
        z.avail_in = kBlock;
        const int flush = at + kBlock == body.size() ? Z_FINISH : Z_NO_FLUSH;
        std::string step;
        int ret = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(area.data());
            z.avail_out = static_cast<uInt>(area.size());
            ret = inflate(&z, flush);
            step.append(area.data(), area.size() - z.avail_out);
        } while (ret != Z_STREAM_END && (z.avail_in != 0 || z.avail_out == 0));
        const std::size_t nul = step.find('\0');
        if (nul != std::string::npos) cut = true;
        text += step.substr(0, nul);
        if (ret == Z_STREAM_END) break;
    }
    inflateEnd(&z);
    return text;
}

struct Inflated {
    std::string text;
    InflateOutcome outcome = InflateOutcome::Ok;
    std::size_t largestPiece = 0;
    bool cut = false;
};

// The body through a TextInflater in runs of run bytes (a block multiple),
// the last flagged final.
Inflated ThroughInflater(const std::string& body, std::size_t run) {
    Inflated result;
    TextInflater inflater;
    EXPECT_TRUE(inflater.Open(9));
    const TextInflater::PieceOut out = [&result](TextPiece& piece) {
        result.largestPiece = std::max(result.largestPiece, piece.size);
        result.text.append(piece.View());
        piece.size = 0;
        return true;
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
    for (std::size_t at = 0; at < body.size() && result.outcome == InflateOutcome::Ok; at += run) {
        const std::size_t n = std::min(run, body.size() - at);
        std::size_t used = 0;
        result.outcome = inflater.Run(bytes + at, n, at + n == body.size(), out, used);
        if (result.outcome == InflateOutcome::Ok) {
            EXPECT_EQ(used, n);
        }
    }
    if (result.outcome == InflateOutcome::Ok) {
        EXPECT_TRUE(inflater.Flush(out));
    }
    EXPECT_TRUE(inflater.Ended() || result.outcome != InflateOutcome::Ok);
    result.cut = inflater.CutAtNul();
    return result;
}

std::string Words(std::size_t bytes) {
    std::string text;
    for (unsigned i = 0; text.size() < bytes; ++i)
        text += "word" + std::to_string(i * 7919 % 1009) + (i % 13 ? " " : "\r\n");
    text.resize(bytes);
    return text;
}

struct TextCase {
    const char* name;
    std::string text;
};

std::vector<TextCase> Texts() {
    std::string scattered = Words(300000);
    for (std::size_t at = 5; at < scattered.size(); at += 4099) scattered[at] = '\0';
    std::string runOfNuls = Words(100000);
    runOfNuls.replace(50000, 3000, 3000, '\0');
    // Megabytes of one letter from a few hundred bytes of stream, with a NUL
    // far behind the span's start: the redo passes over all of it.
    std::string bomb(std::size_t{3} << 20, 'a');
    bomb[bomb.size() - 1000] = '\0';
    return {
        {"Words", Words(500000)},
        {"ScatteredNuls", scattered},
        {"RunOfNuls", runOfNuls},
        {"NulFirst", std::string(1, '\0') + Words(70000)},
        {"NulLast", Words(70000) + std::string(1, '\0')},
        {"OneLetterBomb", std::string(std::size_t{8} << 20, 'a')},
        {"BombWithNul", bomb},
        {"Empty", ""},
    };
}

TEST(TextInflater, GivesTheStepsTextInBoundedPiecesForAnyRuns) {
    for (const TextCase& c : Texts()) {
        const std::string body = Compress(c.text);
        bool cut = false;
        const std::string expected = StepByStep(body, cut);
        EXPECT_EQ(cut, c.text.find('\0') != std::string::npos) << c.name;
        for (std::size_t run : {kBlock, std::size_t{3072}, TextInflater::kSpan + kBlock, body.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", runs of " + std::to_string(run));
            const Inflated got = ThroughInflater(body, run);
            EXPECT_EQ(got.outcome, InflateOutcome::Ok);
            EXPECT_TRUE(got.text == expected) << got.text.size() << " bytes for " << expected.size();
            EXPECT_LE(got.largestPiece, kTextPiece);
            EXPECT_EQ(got.cut, cut);
        }
    }
}

TEST(TextInflater, DamageAndRefusal) {
    std::string body = Compress(Words(200000));
    body[body.size() / 2] ^= 0x55;
    TextInflater inflater;
    ASSERT_TRUE(inflater.Open(9));
    const TextInflater::PieceOut keep = [](TextPiece& piece) {
        piece.size = 0;
        return true;
    };
    std::size_t used = 0;
    EXPECT_EQ(inflater.Run(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), true, keep, used),
              InflateOutcome::Damaged);
    EXPECT_EQ(used % kBlock, 0u);

    // A refusal stops the run at the first full piece.
    inflater.Release();
    ASSERT_TRUE(inflater.Open(9));
    const std::string bomb = Compress(std::string(std::size_t{8} << 20, 'b'));
    int pieces = 0;
    const TextInflater::PieceOut refuse = [&pieces](TextPiece&) {
        ++pieces;
        return false;
    };
    EXPECT_EQ(inflater.Run(reinterpret_cast<const std::uint8_t*>(bomb.data()), bomb.size(), true, refuse, used),
              InflateOutcome::Refused);
    EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace kalmo
