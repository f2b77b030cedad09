// The commands with the text held in memory, as the window holds it, against
// the same commands writing to a file, as the command line runs them, on a
// 50 MiB text of each kind (prose; the licence texts repeated) to one
// RSA-2048 recipient: "whole" reads the text from memory and writes into a
// string (tests/support/TextRoad.h), "stream" writes into a scratch file.
// Target: the same time per MiB (whole over stream at most about 1.0). The
// ceilings beside them: the project's parallel deflate alone and zlib's
// inflate alone, with the message format's parameters.
//
// Times are wall-clock (both roads compress on several threads and inflate on
// a second one). heap_peak_x_text is the most heap one command call holds at
// once beyond what was held before it (the caller's text and armour not
// counted, its result counted), in units of the text size: a string grown
// to the whole text holds up to about three times it while it moves. It counts operator new, which
// every string and buffer of the road goes through.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>

#include "bench/ProseText.h"
#include "bench/RepetitiveText.h"
#include "cipher/ParallelDeflate.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "support/CraftedMessage.h"
#include "support/TestPaths.h"
#include "support/TextRoad.h"

// ---- heap accounting ----------------------------------------------------------

namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* Counted(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t now = gLive += malloc_usable_size(p);
    std::size_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

// Out of line: inlined into operator delete, g++ takes the free() for a
// mismatch with new.
[[gnu::noinline]] void Uncounted(void* p) noexcept {
    if (p == nullptr) return;
    gLive -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Counted(std::malloc(n == 0 ? 1 : n)); }
void* operator new[](std::size_t n) { return Counted(std::malloc(n == 0 ? 1 : n)); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

constexpr std::size_t kTextBytes = std::size_t{50} << 20;
constexpr std::size_t kPiece = 4096;
const char* const kKinds[] = {"prose", "repetitive"};

const std::string& Text(int kind) {
    static const std::string texts[] = {kalmo::bench::ProseText(kTextBytes), kalmo::bench::RepetitiveText(kTextBytes)};
    return texts[kind];
}

std::string ScratchPath() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/kalmo-road-bench.out";
}

// Carol's key pair (RSA-2048, no passphrase), a seeded generator, and each
// text's armour.
struct RoadSetup {
    kalmo::Keychain chain;
    kalmo::CIsaac global;
    std::string armour[2];

    RoadSetup() {
        chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });
        const std::string dir = kalmo::test::KeyDir();
        for (const char* f : {"carol@example.net#.privrsa", "carol@example.net#.pubrsa"}) {
            if (!chain.LoadKeyFile(f, dir + f)) std::fprintf(stderr, "cannot load %s\n", f);
        }
        std::uint8_t seed[32] = {1, 2, 3, 4, 5, 6, 7, 8};
        (void)global.InitSession(seed, 32);
        for (int kind = 0; kind < 2; ++kind) armour[kind] = EncryptWhole(kind).armour;
    }
    kalmo::TextEncryptOutcome EncryptWhole(int kind) {
        // Built as the window builds it from its boxes; its copy of the text is
        // the caller's and not counted against the road.
        static const kalmo::TextRequest requests[] = {{{"carol@example.net"}, "Quarterly letter", Text(0), {}},
                                                      {{"carol@example.net"}, "Quarterly letter", Text(1), {}}};
        return kalmo::EncryptText(chain, global, requests[kind]);
    }
};

RoadSetup& Setup() {
    static RoadSetup setup;
    return setup;
}

kalmo::StreamReader ReadFrom(std::string_view text) {
    return [text, at = std::size_t{0}](char* buf, std::size_t size, std::size_t& got) mutable {
        got = std::min(size, text.size() - at);
        std::memcpy(buf, text.data() + at, got);
        at += got;
        return true;
    };
}

// Runs a streaming command into the scratch file, as the command line writes
// its output; the bytes written.
template <typename Run>
std::size_t IntoScratch(Run run) {
    std::FILE* out = std::fopen(ScratchPath().c_str(), "wb");
    std::size_t written = 0;
    const kalmo::StreamWriter write = [&](std::string_view bytes) {
        written += bytes.size();
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    };
    const bool ok = run(write);
    std::fclose(out);
    return ok ? written : 0;
}

// The heap peak of one call: measured from what is live now.
template <typename Call>
void MeasureHeap(benchmark::State& state, Call call) {
    const std::size_t before = gLive.load();
    gPeak.store(before);
    call();
    state.counters["heap_peak_x_text"] = static_cast<double>(gPeak.load() - before) / static_cast<double>(kTextBytes);
}

void Finish(benchmark::State& state, int kind) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
    state.SetLabel(kKinds[kind]);
}

void BM_WholeEncrypt(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    RoadSetup& s = Setup();
    for (auto _ : state) {
        kalmo::TextEncryptOutcome out = s.EncryptWhole(kind);
        if (!out.ok) state.SkipWithError("encrypt failed");
        benchmark::DoNotOptimize(out.armour.data());
    }
    Finish(state, kind);
    MeasureHeap(state, [&] { benchmark::DoNotOptimize(s.EncryptWhole(kind).armour.data()); });
}

void BM_StreamEncrypt(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    RoadSetup& s = Setup();
    const kalmo::EncryptRequest request{{"carol@example.net"}, "Quarterly letter", {}, 1};
    for (auto _ : state) {
        const std::size_t written = IntoScratch([&](const kalmo::StreamWriter& write) {
            return kalmo::EncryptStream(s.chain, s.global, request, ReadFrom(Text(kind)), write).ok;
        });
        if (written == 0) state.SkipWithError("encrypt failed");
    }
    Finish(state, kind);
}

void BM_WholeDecrypt(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    RoadSetup& s = Setup();
    for (auto _ : state) {
        kalmo::TextDecryptOutcome out = kalmo::DecryptText(s.chain, s.global, s.armour[kind]);
        if (!out.ok || out.body.size() != kTextBytes) state.SkipWithError("decrypt failed");
        benchmark::DoNotOptimize(out.body.data());
    }
    Finish(state, kind);
    MeasureHeap(state,
                [&] { benchmark::DoNotOptimize(kalmo::DecryptText(s.chain, s.global, s.armour[kind]).body.data()); });
}

void BM_StreamDecrypt(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    RoadSetup& s = Setup();
    for (auto _ : state) {
        const std::size_t written = IntoScratch([&](const kalmo::StreamWriter& write) {
            return kalmo::DecryptStream(s.chain, s.global, ReadFrom(s.armour[kind]), write).ok;
        });
        if (written != kTextBytes) state.SkipWithError("decrypt failed");
    }
    Finish(state, kind);
}

void BM_ParallelDeflateAlone(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string& text = Text(kind);
    for (auto _ : state) {
        kalmo::ParallelDeflate deflater(0, 0, kalmo::ParallelDeflate::kMessageTuning);
        std::string packed, out, error;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, text.size() - at);
            out.clear();
            if (!deflater.Add(std::string_view(text).substr(at, n), at + n == text.size(), out, error))
                state.SkipWithError("deflate failed");
            packed += out;
        }
        benchmark::DoNotOptimize(packed.data());
    }
    Finish(state, kind);
}

void BM_InflateAlone(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string& text = Text(kind);
    std::string packed = kalmo::test::PlainStream(text);
    std::string area(1 << 16, '\0');
    for (auto _ : state) {
        z_stream i{};
        inflateInit2(&i, 9);
        i.next_in = reinterpret_cast<Bytef*>(packed.data());
        i.avail_in = static_cast<uInt>(packed.size());
        int ret = Z_OK;
        while (ret == Z_OK) {
            i.next_out = reinterpret_cast<Bytef*>(area.data());
            i.avail_out = static_cast<uInt>(area.size());
            ret = inflate(&i, Z_NO_FLUSH);
            benchmark::DoNotOptimize(area.data());
        }
        if (ret != Z_STREAM_END || i.total_out != text.size()) state.SkipWithError("inflate failed");
        inflateEnd(&i);
    }
    Finish(state, kind);
}

void Kinds(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
}
BENCHMARK(BM_WholeEncrypt)->Apply(Kinds);
BENCHMARK(BM_StreamEncrypt)->Apply(Kinds);
BENCHMARK(BM_ParallelDeflateAlone)->Apply(Kinds);
BENCHMARK(BM_WholeDecrypt)->Apply(Kinds);
BENCHMARK(BM_StreamDecrypt)->Apply(Kinds);
BENCHMARK(BM_InflateAlone)->Apply(Kinds);

// Keeps each run's throughput, so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
        }
    }
    double Rate(const std::string& name, int kind) const {
        const auto it = rates.find(name + "/" + std::to_string(kind) + "/min_time:1.000/real_time");
        return it == rates.end() ? 0 : it->second;
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mib = 1024.0 * 1024.0;
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("\n%-11s %-8s %12s %12s %12s %14s %14s\n", "kind", "op", "whole MiB/s", "stream MiB/s", "alone MiB/s",
                "whole/stream", "stream/alone");
    for (int kind = 0; kind < 2; ++kind) {
        const double we = reporter.Rate("BM_WholeEncrypt", kind), se = reporter.Rate("BM_StreamEncrypt", kind),
                     pe = reporter.Rate("BM_ParallelDeflateAlone", kind);
        const double wd = reporter.Rate("BM_WholeDecrypt", kind), sd = reporter.Rate("BM_StreamDecrypt", kind),
                     id = reporter.Rate("BM_InflateAlone", kind);
        // Speeds: whole/stream is the stream's time over the whole road's.
        std::printf("%-11s %-8s %12.1f %12.1f %12.1f %14.2f %14.2f\n", kKinds[kind], "encrypt", we / mib, se / mib,
                    pe / mib, ratio(we, se), ratio(se, pe));
        std::printf("%-11s %-8s %12.1f %12.1f %12.1f %14.2f %14.2f\n", kKinds[kind], "decrypt", wd / mib, sd / mib,
                    id / mib, ratio(wd, sd), ratio(sd, id));
    }
    std::printf("(speed ratios; target: whole/stream about 1.0)\n");
    std::remove(ScratchPath().c_str());
    benchmark::Shutdown();
    return 0;
}
