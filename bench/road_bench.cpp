// Speed of the two commands on a 10 MiB letter to one RSA-2048 recipient,
// against their ceilings: zlib deflate alone (level 1, window bits 9, memory
// level 9, a sync flush per 4096-byte piece as the road does) and inflate
// alone. Targets: encrypt at least 90% of deflate, decrypt at least 50% of
// inflate.
//
// Times are wall-clock (the road may compress on several threads); the CPU
// column of the road rows is the whole process's, so that text per CPU
// second can be held against deflate alone on one core. heap_peak_x_text is
// the most heap one command call holds at once beyond what was held before
// it (the caller's text and armour not counted, its result counted), in
// units of the text size; it counts operator new, which every string and
// buffer of the road goes through.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <string>

#include "bench/ProseText.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "support/TestPaths.h"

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

constexpr std::size_t kTextBytes = 10u << 20;
constexpr std::size_t kPiece = 4096;

const std::string& Text() {
    static const std::string text = kalmo::bench::ProseText(kTextBytes);
    return text;
}

// Carol's key pair (RSA-2048, no passphrase) and a seeded generator.
struct RoadSetup {
    kalmo::Keychain chain;
    kalmo::CIsaac global;
    // Built once, as the window builds it from its boxes, so that the text's
    // copy in it is the caller's and not counted against the road.
    kalmo::EncryptRequest request{{"carol@example.net"}, "Quarterly letter", Text(), {}};
    std::string armour;

    RoadSetup() {
        chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });
        const std::string dir = kalmo::test::KeyDir();
        for (const char* f : {"carol@example.net#.privrsa", "carol@example.net#.pubrsa"}) {
            if (!chain.LoadKeyFile(f, dir + f)) std::fprintf(stderr, "cannot load %s\n", f);
        }
        std::uint8_t seed[32] = {1, 2, 3, 4, 5, 6, 7, 8};
        (void)global.InitSession(seed, 32);
        armour = Encrypt().armour;
    }
    kalmo::EncryptOutcome Encrypt() { return kalmo::EncryptText(chain, global, request); }
};

RoadSetup& Setup() {
    static RoadSetup setup;
    return setup;
}

std::string Deflate(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 9, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::string area(32768, '\0');
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, text.size() - at);
        const bool last = at + n >= text.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + at));
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(area.data());
            z.avail_out = static_cast<uInt>(area.size());
            deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
            out.append(area.data(), area.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

std::string Inflate(const std::string& packed, std::size_t expected) {
    z_stream z{};
    inflateInit2(&z, 9);
    std::string out(expected, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// The heap peak of one call: run measures itself from what is live now.
template <typename Call>
void MeasureHeap(benchmark::State& state, Call call) {
    const std::size_t before = gLive.load();
    gPeak.store(before);
    call();
    state.counters["heap_peak_x_text"] = static_cast<double>(gPeak.load() - before) / static_cast<double>(kTextBytes);
}

void BM_RoadEncrypt(benchmark::State& state) {
    RoadSetup& s = Setup();
    for (auto _ : state) {
        kalmo::EncryptOutcome out = s.Encrypt();
        if (!out.ok) state.SkipWithError("encrypt failed");
        benchmark::DoNotOptimize(out.armour.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
    MeasureHeap(state, [&] { benchmark::DoNotOptimize(s.Encrypt().armour.data()); });
}

void BM_RoadDecrypt(benchmark::State& state) {
    RoadSetup& s = Setup();
    for (auto _ : state) {
        kalmo::DecryptOutcome out = kalmo::DecryptText(s.chain, s.global, s.armour);
        if (!out.ok || out.body.size() != kTextBytes) state.SkipWithError("decrypt failed");
        benchmark::DoNotOptimize(out.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
    MeasureHeap(state, [&] { benchmark::DoNotOptimize(kalmo::DecryptText(s.chain, s.global, s.armour).body.data()); });
}

void BM_DeflateAlone(benchmark::State& state) {
    for (auto _ : state) {
        std::string packed = Deflate(Text());
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}

void BM_InflateAlone(benchmark::State& state) {
    const std::string packed = Deflate(Text());
    for (auto _ : state) {
        std::string text = Inflate(packed, kTextBytes);
        if (text.size() != kTextBytes) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
}

BENCHMARK(BM_RoadEncrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DeflateAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_InflateAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RoadDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->MeasureProcessCPUTime();

// Keeps each run's throughput, per wall-clock and per CPU second, so that
// the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
            if (r.cpu_accumulated_time > 0)
                cpuRates[r.benchmark_name()] =
                    static_cast<double>(kTextBytes) * static_cast<double>(r.iterations) / r.cpu_accumulated_time;
        }
    }
    std::map<std::string, double> rates;
    std::map<std::string, double> cpuRates;
};

double Rate(const std::map<std::string, double>& rates, const char* prefix) {
    for (const auto& [name, rate] : rates) {
        if (name.rfind(prefix, 0) == 0) return rate;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mib = 1024.0 * 1024.0;
    const double enc = Rate(reporter.rates, "BM_RoadEncrypt"), def = Rate(reporter.rates, "BM_DeflateAlone");
    const double dec = Rate(reporter.rates, "BM_RoadDecrypt"), inf = Rate(reporter.rates, "BM_InflateAlone");
    const double encCpu = Rate(reporter.cpuRates, "BM_RoadEncrypt"),
                 defCpu = Rate(reporter.cpuRates, "BM_DeflateAlone");
    std::printf("\nencrypt road %.1f MiB/s, deflate alone %.1f MiB/s: ratio %.2f (target >= 0.90)\n", enc / mib,
                def / mib, def > 0 ? enc / def : 0);
    std::printf("encrypt road %.1f MiB per CPU second, deflate alone %.1f: ratio %.2f\n", encCpu / mib, defCpu / mib,
                defCpu > 0 ? encCpu / defCpu : 0);
    std::printf("decrypt road %.1f MiB/s, inflate alone %.1f MiB/s: ratio %.2f (target >= 0.50)\n", dec / mib,
                inf / mib, inf > 0 ? dec / inf : 0);
    benchmark::Shutdown();
    return 0;
}
