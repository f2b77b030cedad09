// The streaming road on a text of kTextMiB MiB (200 by default; the first
// argument after the benchmark flags, e.g. "--text_mib=1024", sets another),
// to one RSA-2048 recipient: encrypt from a generated text into a scratch
// file, then decrypt that file and check every byte against the text; then
// decrypt a crafted block of as many MiB of one letter (a bomb: about a
// thousandth of that in armour). The text is never held whole, so the peak
// resident memory of the process is the road's own; it should stay well
// under 32 MiB at any length, bomb included.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "bench/ProseText.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "support/CraftedMessage.h"
#include "support/TestPaths.h"

namespace {

std::uint64_t gTextBytes = std::uint64_t{200} << 20;
// Set in main before any benchmark runs; BM_StreamEncrypt writes this file and BM_StreamDecrypt
// reads it back, so the decrypt benchmark relies on the encrypt one having run first in the same
// process.
std::string gScratch;

// One period of the text; the message's 512-byte window sees no repeat.
const std::string& Period() {
    // Built once, on first use, and shared by the reader and the checker, which both index it by
    // the running byte count modulo its 4 MiB size.
    static const std::string period = kalmo::bench::ProseText(std::size_t{4} << 20);
    return period;
}

double PeakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is taken as KiB, as Linux reports it, so dividing by 1024 gives MiB.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct Setup {
    kalmo::Keychain chain;
    kalmo::CIsaac global;
    Setup() {
        chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });
        const std::string dir = kalmo::test::KeyDir();
        for (const char* f : {"carol@example.net#.privrsa", "carol@example.net#.pubrsa"}) {
            // A key that fails to load is only reported, so the benchmarks still run and fail
            // later.
            if (!chain.LoadKeyFile(f, dir + f)) std::fprintf(stderr, "cannot load %s\n", f);
        }
        std::uint8_t seed[32] = {9, 8, 7};
        (void)global.InitSession(seed, 32);
    }
};

Setup& TheSetup() {
    // One Setup is shared by all three benchmarks and built by whichever runs first.
    static Setup setup;
    return setup;
}

void BM_StreamEncrypt(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        std::FILE* out = std::fopen(gScratch.c_str(), "wb");
        std::uint64_t given = 0;
        // Each read stops at the smallest of the buffer size, the text still owed and the rest of
        // the current period, so one memcpy never runs past the period's end. With given = 4194300
        // and size 4096, got is 4 and the next read starts again at offset 0.
        const kalmo::StreamReader read = [&](char* buf, std::size_t size, std::size_t& got) {
            const std::string& p = Period();
            got = static_cast<std::size_t>(
                std::min<std::uint64_t>({size, gTextBytes - given, p.size() - given % p.size()}));
            std::memcpy(buf, p.data() + given % p.size(), got);
            given += got;
            return true;
        };
        // A short write gives false, which should make EncryptStream report failure.
        const kalmo::StreamWriter write = [&](std::string_view bytes) {
            return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        };
        const kalmo::EncryptOutcome r =
            kalmo::EncryptStream(s.chain, s.global, {{"carol@example.net"}, "Long letter", {}, 1}, read, write);
        std::fclose(out);
        if (!r.ok) state.SkipWithError("encrypt failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gTextBytes));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_StreamDecrypt(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        std::FILE* in = std::fopen(gScratch.c_str(), "rb");
        std::uint64_t seen = 0;
        bool same = true;
        // Gives false only on a stream error; at end of file got is 0.
        const kalmo::StreamReader read = [&](char* buf, std::size_t size, std::size_t& got) {
            got = std::fread(buf, 1, size, in);
            return std::ferror(in) == 0;
        };
        const kalmo::StreamWriter write = [&](std::string_view bytes) {
            const std::string& p = Period();
            // Compares in runs that split at period boundaries, the same way the reader produced
            // the text; same stays false after the first mismatch, and seen counts every byte
            // written.
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t n = std::min(bytes.size() - at, p.size() - (seen % p.size()));
                same = same && std::memcmp(bytes.data() + at, p.data() + seen % p.size(), n) == 0;
                at += n;
                seen += n;
            }
            return true;
        };
        const kalmo::DecryptOutcome r = kalmo::DecryptStream(s.chain, s.global, read, write);
        std::fclose(in);
        // The count check catches a text that decrypts cleanly but comes out short or long.
        if (!r.ok || !same || seen != gTextBytes) state.SkipWithError("decrypt failed or gave another text");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gTextBytes));
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_StreamDecryptBomb(benchmark::State& state) {
    Setup& s = TheSetup();
    const kalmo::KeyRecord* carol = s.chain.FindPublicKey("carol@example.net");
    // The block is built once, outside the timed loop, and its size is reported as block_KiB.
    const std::string block = kalmo::test::Armoured(kalmo::test::MessageWithBody(
        carol->key.get(), "carol@example.net", kalmo::test::BombStream(kalmo::test::kCraftedHead, 'w', gTextBytes)));
    for (auto _ : state) {
        std::size_t at = 0;
        std::uint64_t seen = 0;
        const kalmo::StreamReader read = [&](char* buf, std::size_t size, std::size_t& got) {
            // At the end of the block got becomes 0 while the reader still returns true.
            got = std::min(size, block.size() - at);
            std::memcpy(buf, block.data() + at, got);
            at += got;
            return true;
        };
        const kalmo::StreamWriter write = [&](std::string_view bytes) {
            // Nothing is kept, so the peak resident memory reflects only what DecryptStream itself
            // holds while it expands the block.
            seen += bytes.size();
            return true;
        };
        const kalmo::DecryptOutcome r = kalmo::DecryptStream(s.chain, s.global, read, write);
        if (!r.ok || seen != gTextBytes) state.SkipWithError("the bomb did not decrypt");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gTextBytes));
    state.counters["block_KiB"] = static_cast<double>(block.size()) / 1024.0;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// Each benchmark runs exactly once and is timed in seconds.
BENCHMARK(BM_StreamEncrypt)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_StreamDecrypt)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_StreamDecryptBomb)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        // Benchmark::Initialize has already taken out the flags it knows, so this flag is still in
        // argv; "--text_mib=1024" gives 1024 << 20 bytes, and a value that is not a number gives
        // 0.
        if (std::strncmp(argv[i], "--text_mib=", 11) == 0) gTextBytes = std::strtoull(argv[i] + 11, nullptr, 10) << 20;
    }
    const char* tmp = std::getenv("TMPDIR");
    gScratch = std::string(tmp != nullptr ? tmp : "/tmp") + "/kalmo-stream-bench.kalmo";
    benchmark::RunSpecifiedBenchmarks();
    // The scratch file is removed only after every benchmark has run.
    std::remove(gScratch.c_str());
    benchmark::Shutdown();
    return 0;
}
