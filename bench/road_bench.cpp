// Speed of the two commands on a 10 MiB letter to one RSA-2048 recipient,
// against their ceilings: zlib deflate alone (level 1, window bits 9, memory
// level 9, a sync flush per 4096-byte piece as the road does) and inflate
// alone. Targets: encrypt at least 90% of deflate, decrypt at least 50% of
// inflate. Peak memory is reported as a multiple of the text size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "app/road/Commands.h"
#include "bench/ProseText.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "support/TestPaths.h"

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
    kalmo::EncryptOutcome Encrypt() {
        return kalmo::EncryptText(chain, global, {{"carol@example.net"}, "Quarterly letter", Text(), {}});
    }
};

RoadSetup& Setup() {
    static RoadSetup setup;
    return setup;
}

long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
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

long gStartRss = 0;  // before the text exists

// Peak memory of the process since start, the text itself included, in
// units of the text size. Encrypt runs first, so its figure is its own.
void MemoryCounter(benchmark::State& state) {
    state.counters["peak_rss_x_text"] =
        static_cast<double>(PeakRssKiB() - gStartRss) * 1024.0 / static_cast<double>(kTextBytes);
}

void BM_RoadEncrypt(benchmark::State& state) {
    RoadSetup& s = Setup();
    for (auto _ : state) {
        kalmo::EncryptOutcome out = s.Encrypt();
        if (!out.ok) state.SkipWithError("encrypt failed");
        benchmark::DoNotOptimize(out.armour.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
    MemoryCounter(state);
}

void BM_RoadDecrypt(benchmark::State& state) {
    RoadSetup& s = Setup();
    for (auto _ : state) {
        kalmo::DecryptOutcome out = kalmo::DecryptText(s.chain, s.global, s.armour);
        if (!out.ok || out.body.size() != kTextBytes) state.SkipWithError("decrypt failed");
        benchmark::DoNotOptimize(out.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextBytes));
    MemoryCounter(state);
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

BENCHMARK(BM_RoadEncrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeflateAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RoadDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's throughput so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

double Rate(const RatioReporter& r, const char* prefix) {
    for (const auto& [name, rate] : r.rates) {
        if (name.rfind(prefix, 0) == 0) return rate;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    gStartRss = PeakRssKiB();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mib = 1024.0 * 1024.0;
    const double enc = Rate(reporter, "BM_RoadEncrypt"), def = Rate(reporter, "BM_DeflateAlone");
    const double dec = Rate(reporter, "BM_RoadDecrypt"), inf = Rate(reporter, "BM_InflateAlone");
    std::printf("\nencrypt road %.1f MiB/s, deflate alone %.1f MiB/s: ratio %.2f (target >= 0.90)\n", enc / mib,
                def / mib, def > 0 ? enc / def : 0);
    std::printf("decrypt road %.1f MiB/s, inflate alone %.1f MiB/s: ratio %.2f (target >= 0.50)\n", dec / mib,
                inf / mib, inf > 0 ? dec / inf : 0);
    benchmark::Shutdown();
    return 0;
}
