#include "cipher/ParallelDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>
#include <string>
#include <vector>

#include "bench/ProseText.h"

namespace kalmo {
namespace {

struct Inflated {
    int status = Z_ERRNO;
    std::string text;
    std::size_t unread = 0;  // bytes after the stream's end
};

// The way the message reader inflates: window bits 9, so a stream that
// needs more window is refused.
Inflated Inflate(const std::string& stream) {
    Inflated r;
    z_stream z{};
    if (inflateInit2(&z, ParallelDeflate::kWindowBits) != Z_OK) return r;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    char buf[16384];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r.status = inflate(&z, Z_NO_FLUSH);
        r.text.append(buf, sizeof buf - z.avail_out);
    } while (r.status == Z_OK);
    r.unread = z.avail_in;
    inflateEnd(&z);
    return r;
}

// What the engine does today: one stream, a sync flush after each piece.
std::string SequentialDeflate(const std::vector<std::string>& pieces) {
    z_stream z{};
    deflateInit2(&z, ParallelDeflate::kLevel, Z_DEFLATED, ParallelDeflate::kWindowBits, ParallelDeflate::kMemLevel,
                 Z_DEFAULT_STRATEGY);
    std::string out;
    char buf[16384];
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].data()));
        z.avail_in = static_cast<uInt>(pieces[i].size());
        const int flush = i + 1 == pieces.size() ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

std::string Parallel(const std::vector<std::string>& pieces, unsigned workers, std::size_t maxInFlight = 0,
                     ParallelDeflate::Tuning tuning = {}) {
    ParallelDeflate deflater(workers, maxInFlight, tuning);
    std::string out, error;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_TRUE(deflater.Add(pieces[i], i + 1 == pieces.size(), out, error)) << error;
    return out;
}

std::vector<std::string> Cut(const std::string& text, const std::vector<std::size_t>& sizes) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    for (const std::size_t n : sizes) {
        pieces.push_back(text.substr(at, n));
        at += n;
    }
    return pieces;
}

struct Layout {
    const char* name;
    std::vector<std::size_t> sizes;
};

std::vector<std::size_t> Repeat(std::size_t size, std::size_t count) { return std::vector<std::size_t>(count, size); }

const Layout kLayouts[] = {
    {"OneEmpty", {0}},
    {"OneByte", {1}},
    {"OneLarge", {300000}},
    {"Two", {4096, 1000}},
    {"Three", {4096, 4096, 17}},
    {"Many4KiB", Repeat(4096, 300)},
    {"SmallerThanDictionary", {1, 100, 511, 512, 513, 3, 0, 700, 1}},
    {"EmptyBetween", {5000, 0, 0, 5000, 0}},
    {"EmptyLast", {70000, 9000, 0}},
    {"Varied", {1, 65536, 2, 4095, 4097, 0, 200000, 7, 513, 12345}},
};

class ParallelDeflateLayout
    : public testing::TestWithParam<std::tuple<Layout, unsigned /*workers*/, std::size_t /*in flight*/>> {};

// The stream inflates to the text with nothing left over, and its trailer
// is the text's Adler-32.
void ExpectStreamOf(const std::string& stream, const std::string& text) {
    ASSERT_GE(stream.size(), 6u);
    const Inflated back = Inflate(stream);
    EXPECT_EQ(back.status, Z_STREAM_END);
    EXPECT_EQ(back.unread, 0u);
    EXPECT_TRUE(back.text == text) << "inflated " << back.text.size() << " of " << text.size() << " bytes";

    const uLong adler = adler32(1, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    const auto* tail = reinterpret_cast<const unsigned char*>(stream.data() + stream.size() - 4);
    EXPECT_EQ((uLong{tail[0]} << 24) | (uLong{tail[1]} << 16) | (uLong{tail[2]} << 8) | tail[3], adler);
}

TEST_P(ParallelDeflateLayout, InflatesBackExactly) {
    const auto& [layout, workers, inFlight] = GetParam();
    const std::size_t total = std::accumulate(layout.sizes.begin(), layout.sizes.end(), std::size_t{0});
    const std::string text = bench::ProseText(total);
    const std::vector<std::string> pieces = Cut(text, layout.sizes);

    const std::string stream = Parallel(pieces, workers, inFlight);
    const std::string sequential = SequentialDeflate(pieces);
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream.substr(0, 2), sequential.substr(0, 2)) << "zlib header";
    ExpectStreamOf(stream, text);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ParallelDeflateLayout,
                         testing::Combine(testing::ValuesIn(kLayouts), testing::Values(1u, 3u, 0u),
                                          testing::Values(std::size_t{0}, std::size_t{1})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Workers" +
                                    std::to_string(std::get<1>(info.param)) + "_InFlight" +
                                    std::to_string(std::get<2>(info.param));
                         });

// Pieces gathered into tasks (several pieces compressed as one run, the task
// ended by a sync flush) and a smaller memory level: the same text comes back, and the
// bytes do not depend on the number of workers.
struct BatchCase {
    const char* name;
    ParallelDeflate::Tuning tuning;
};

class ParallelDeflateBatches : public testing::TestWithParam<std::tuple<Layout, BatchCase>> {};

TEST_P(ParallelDeflateBatches, InflateBackAlike) {
    const auto& [layout, batch] = GetParam();
    const std::size_t total = std::accumulate(layout.sizes.begin(), layout.sizes.end(), std::size_t{0});
    const std::string text = bench::ProseText(total);
    const std::vector<std::string> pieces = Cut(text, layout.sizes);
    const std::string stream = Parallel(pieces, 2, 0, batch.tuning);
    ExpectStreamOf(stream, text);
    EXPECT_EQ(Parallel(pieces, 0, 1, batch.tuning), stream);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ParallelDeflateBatches,
    testing::Combine(testing::ValuesIn(kLayouts),
                     testing::Values(BatchCase{"PiecesMemLevel6", {0, 6}}, BatchCase{"Batch10000", {10000, 6}},
                                     BatchCase{"Batch1MiB", {1 << 20, 9}})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

// A stream begun by one sequential compressor (zlib header, pieces ending in
// sync flushes) and finished by the parallel one, as the cipher engine
// switches over in mid-message.
TEST(ParallelDeflate, ContinuesAStreamBegunElsewhere) {
    const std::string text = bench::ProseText(200000);
    const std::vector<std::string> pieces = Cut(text, {4096, 100, 4096, 0, 30000, 4096, 0, 60000, 97612});
    for (const std::size_t head : {1u, 3u, 4u, 7u}) {
        SCOPED_TRACE("sequential pieces: " + std::to_string(head));
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, ParallelDeflate::kLevel, Z_DEFLATED, ParallelDeflate::kWindowBits,
                               ParallelDeflate::kMemLevel, Z_DEFAULT_STRATEGY),
                  Z_OK);
        std::string stream(100000, '\0');
        z.next_out = reinterpret_cast<Bytef*>(stream.data());
        z.avail_out = static_cast<uInt>(stream.size());
        std::string before;
        for (std::size_t i = 0; i < head; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].data()));
            z.avail_in = static_cast<uInt>(pieces[i].size());
            (void)deflate(&z, Z_SYNC_FLUSH);
            before += pieces[i];
        }
        stream.resize(stream.size() - z.avail_out);
        const std::uint32_t adler = static_cast<std::uint32_t>(z.adler);
        deflateEnd(&z);

        // Any tail of the text serves as the dictionary: here all of it.
        ParallelDeflate deflater(2, 0, {10000, 6});
        ASSERT_TRUE(deflater.ContinueStream(before, adler));
        std::string error;
        for (std::size_t i = head; i < pieces.size(); ++i)
            ASSERT_TRUE(deflater.Add(pieces[i], i + 1 == pieces.size(), stream, error)) << error;
        EXPECT_FALSE(deflater.ContinueStream("", 1)) << "only before the first piece";
        ExpectStreamOf(stream, text);
    }
}

// Each piece reaches back into the text before it: a block of noise shorter
// than deflate's reach, repeated piece after piece, compresses to almost
// nothing only when every piece is primed with what came before.
TEST(ParallelDeflate, PiecesArePrimedWithTheTextBeforeThem) {
    std::string block;
    std::uint32_t x = 12345;
    for (int i = 0; i < 200; ++i) {
        x = x * 1103515245u + 12345u;
        block += static_cast<char>(x >> 24);
    }
    std::vector<std::string> pieces(500, block);
    const std::string stream = Parallel(pieces, 4);
    EXPECT_LT(stream.size(), 200u * 500u / 10u);
    EXPECT_EQ(Inflate(stream).status, Z_STREAM_END);
}

// Within a task the pieces are one run: however the text of each task is
// cut, the stream is the same, and small pieces cost nothing over large ones.
TEST(ParallelDeflate, CutsWithinATaskLeaveNoTrace) {
    const std::string text = bench::ProseText(40000);
    const ParallelDeflate::Tuning tasksOf10000{10000, 6};
    const std::string whole = Parallel(Cut(text, Repeat(10000, 4)), 2, 0, tasksOf10000);
    for (const std::size_t piece : {1u, 100u, 2500u, 5000u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        EXPECT_EQ(Parallel(Cut(text, Repeat(piece, 40000 / piece)), 2, 0, tasksOf10000), whole);
    }
    ExpectStreamOf(whole, text);
}

// Within a few per cent of what one stream gives for ordinary text.
TEST(ParallelDeflate, CompressesAboutAsWellAsOneStream) {
    const std::string text = bench::ProseText(1 << 20);
    const std::vector<std::string> pieces = Cut(text, Repeat(4096, (1 << 20) / 4096));
    const double parallel = static_cast<double>(Parallel(pieces, 2).size());
    const double sequential = static_cast<double>(SequentialDeflate(pieces).size());
    EXPECT_LT(parallel, sequential * 1.02);
}

// The stream comes out as it goes, not all at the end.
TEST(ParallelDeflate, EmitsOutputBeforeTheLastPiece) {
    const std::string text = bench::ProseText(64 * 4096);
    ParallelDeflate deflater(2, 2);
    std::string out, error;
    for (std::size_t i = 0; i < 63; ++i)
        ASSERT_TRUE(deflater.Add(std::string_view(text).substr(i * 4096, 4096), false, out, error));
    const std::size_t early = out.size();
    ASSERT_TRUE(deflater.Add(std::string_view(text).substr(63 * 4096), true, out, error));
    EXPECT_GT(early, out.size() / 2);
    EXPECT_EQ(Inflate(out).text, text);
}

TEST(ParallelDeflate, RefusesAPieceAfterTheLast) {
    ParallelDeflate deflater(1);
    std::string out, error;
    ASSERT_TRUE(deflater.Add("hello", true, out, error));
    const std::string finished = out;
    EXPECT_FALSE(deflater.Add("more", false, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, finished);
}

// Destroying a compressor with pieces still queued neither hangs nor leaks.
TEST(ParallelDeflate, AbandonedMidwayShutsDown) {
    const std::string text = bench::ProseText(1 << 20);
    ParallelDeflate deflater(2, 64);
    std::string out, error;
    for (std::size_t at = 0; at < text.size(); at += 4096)
        ASSERT_TRUE(deflater.Add(std::string_view(text).substr(at, 4096), false, out, error));
    EXPECT_GT(deflater.Workers(), 0u);
}

}  // namespace
}  // namespace kalmo
