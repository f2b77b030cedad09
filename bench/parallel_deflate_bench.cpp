// Body compression speed on 10 MiB of prose: one zlib stream with a sync
// flush per piece (what the engine does today) against ParallelDeflate, and
// inflate as the reader's side. Figures are bytes of text per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <string_view>

#include "bench/ProseText.h"
#include "cipher/ParallelDeflate.h"

namespace {

// 10 MiB of prose, built once on the first call and shared by every row.
const std::string& Text() {
    static const std::string text = kalmo::bench::ProseText(10u << 20);
    return text;
}

// One zlib stream with ParallelDeflate's level and window bits, a sync flush after each piece and
// Z_FINISH on the last, all written into one buffer.
std::string Sequential(std::string_view text, std::size_t piece, int memLevel = kalmo::ParallelDeflate::kMemLevel) {
    z_stream z{};
    deflateInit2(&z, kalmo::ParallelDeflate::kLevel, Z_DEFLATED, kalmo::ParallelDeflate::kWindowBits, memLevel,
                 Z_DEFAULT_STRATEGY);
    // deflateBound covers the data, and each sync flush adds a few bytes beyond it, so 8 spare
    // bytes are added for each of size/piece + 1 pieces. For 10 MiB in 4096-byte pieces that is
    // 2561 × 8 = 20488 bytes.
    std::string out(deflateBound(&z, text.size()) + (text.size() / piece + 1) * 8, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The at == 0 test runs the body once for an empty text, so the stream is still finished.
    // Z_FINISH goes with the first piece that reaches the end of the text.
    for (std::size_t at = 0; at < text.size() || at == 0; at += piece) {
        const std::string_view p = text.substr(at, piece);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.data()));
        z.avail_in = static_cast<uInt>(p.size());
        deflate(&z, at + piece >= text.size() ? Z_FINISH : Z_SYNC_FLUSH);
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Returns empty when any Add fails. An empty text makes no Add call at all.
std::string Parallel(std::string_view text, std::size_t piece, unsigned workers,
                     kalmo::ParallelDeflate::Tuning tuning = {}) {
    kalmo::ParallelDeflate deflater(workers, 0, tuning);
    std::string out, error;
    out.reserve(text.size() / 2);
    for (std::size_t at = 0; at < text.size(); at += piece)
        if (!deflater.Add(text.substr(at, piece), at + piece >= text.size(), out, error)) return {};
    return out;
}

// Args: piece size, memory level.
void SequentialDeflate(benchmark::State& state) {
    const auto piece = static_cast<std::size_t>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string out = Sequential(Text(), piece, static_cast<int>(state.range(1)));
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
    // The ratio is compressed size over text size, taken from the last iteration.
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(Text().size());
}

void ParallelDeflate(benchmark::State& state) {
    const auto piece = static_cast<std::size_t>(state.range(0));
    const auto workers = static_cast<unsigned>(state.range(1));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string out = Parallel(Text(), piece, workers);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(Text().size());
}

// As the cipher engine runs it: 4096-byte pieces gathered into tasks.
void ParallelDeflateAsTheEngine(benchmark::State& state) {
    const auto workers = static_cast<unsigned>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string out = Parallel(Text(), 4096, workers, kalmo::ParallelDeflate::kMessageTuning);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(Text().size());
}

void Inflate(benchmark::State& state) {
    // The stream to inflate is made once, outside the timing, from 4096-byte pieces with sync
    // flushes.
    const std::string stream = Sequential(Text(), 4096);
    // The output buffer is exactly the text size, so the one Z_FINISH call must reach
    // Z_STREAM_END. Any other result is reported as a failure.
    std::string out(Text().size(), '\0');
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, kalmo::ParallelDeflate::kWindowBits);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}

}  // namespace

// CPU time is the whole process's, so that text per CPU second compares
// across the sequential and the parallel rows.
BENCHMARK(SequentialDeflate)
    ->ArgsProduct({{4096, 64 << 10}, {9, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// Workers 0: one per hardware thread.
BENCHMARK(ParallelDeflate)
    ->ArgsProduct({{4096, 64 << 10, 1 << 20}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// Only the worker count varies here, since the piece size is fixed at 4096.
BENCHMARK(ParallelDeflateAsTheEngine)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// Wall-clock time only, with no process CPU column.
BENCHMARK(Inflate)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
