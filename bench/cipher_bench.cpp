// Throughput of the cipher engine on prose, with zlib alone (same level,
// window and flushing) as the yardstick: the engine adds Twofish and the pad
// stream on top of the compressor. BM_EncryptParallel is the engine with its
// parallel compression on.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ProseText.h"
#include "cipher/KalmoCipher.h"
#include "cipher/RecipientList.h"
#include "keys/Keychain.h"
#include "random/CIsaac.h"
#include "support/TestPaths.h"

namespace {

using namespace kalmo;

// Encrypt feeds the text in pieces of the engine's largest piece size. The zlib deflate yardstick
// flushes at the same boundaries.
constexpr std::size_t kPiece = KalmoCipher::kMaxPiece;
// Decrypt feeds the armoured message in runs of this many bytes, and the last run is marked final.
constexpr std::size_t kRun = 3072;

// One key pair and one generator that every benchmark shares: public keys for encrypting, private
// keys for decrypting.
struct Fixture {
    static void Load(Keychain& chain, const char* name) {
        // Appended rather than joined with +, which g++ 12 misreads at -O3.
        std::string path = test::KeyDir();
        path.append(name);
        // A key that fails to load is only reported on stderr, and the run goes on.
        if (!chain.LoadKeyFile(name, path)) std::fprintf(stderr, "cannot load %s\n", path.c_str());
    }

    Keychain publicKeys;
    Keychain privateKeys;
    CIsaac generator;

    Fixture() {
        // Every passphrase request gets an empty passphrase, so loading the private key never
        // waits for input.
        privateKeys.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });
        Load(publicKeys, "carol@example.net#.pubrsa");
        Load(privateKeys, "carol@example.net#.privrsa");
        // A fixed seed gives the generator the same stream from one run to the next.
        const std::uint8_t seed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        (void)generator.InitSession(seed, 8);
    }
};

// Built on first use and kept for the process, so key loading stays out of the timed loops. The
// generator's state carries on from one benchmark to the next.
Fixture& Keys() {
    static Fixture fixture;
    return fixture;
}

std::string EncryptAll(KalmoCipher& cipher, const std::string& text) {
    RecipientList to;
    to.Add("carol@example.net");
    std::string info, out, message;
    if (cipher.StartEncrypt(to, info) != CipherStatus::Started) return message;
    // The body runs at least once, so an empty text still makes one final call with an empty
    // piece. For a text of exactly two pieces, the last pass has at = kPiece, n = kPiece and final
    // true.
    for (std::size_t at = 0;; at += kPiece) {
        const std::size_t n = std::min(kPiece, text.size() - at);
        const bool final = at + n == text.size();
        if (!IsEncrypted(cipher.Encrypt(std::string_view(text).substr(at, n), out, final))) return std::string();
        message += out;
        if (final) break;
    }
    return message;
}

void BM_Encrypt(benchmark::State& state) {
    const std::string text = bench::ProseText(static_cast<std::size_t>(state.range(0)));
    KalmoCipher cipher;
    cipher.SetGenerator(&Keys().generator);
    cipher.SetKeychain(&Keys().publicKeys);
    for (auto _ : state) benchmark::DoNotOptimize(EncryptAll(cipher, text));
    // Throughput counts bytes of plain text, not of the message, so it compares directly with the
    // zlib rows.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The engine compressing on worker threads from the first piece on. Args:
// text size, worker threads. Wall-clock time; the CPU column is the whole
// process's.
void BM_EncryptParallel(benchmark::State& state) {
    const std::string text = bench::ProseText(static_cast<std::size_t>(state.range(0)));
    KalmoCipher cipher;
    cipher.SetGenerator(&Keys().generator);
    cipher.SetKeychain(&Keys().publicKeys);
    // The worker thread count comes from the benchmark's second argument.
    cipher.SetParallelCompression(static_cast<unsigned>(state.range(1)), 0);
    for (auto _ : state) benchmark::DoNotOptimize(EncryptAll(cipher, text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Decrypt(benchmark::State& state) {
    const std::string text = bench::ProseText(static_cast<std::size_t>(state.range(0)));
    KalmoCipher cipher;
    cipher.SetGenerator(&Keys().generator);
    cipher.SetKeychain(&Keys().publicKeys);
    // The message is encrypted once, outside the timing, with the public keychain. The private
    // keychain is then swapped in for decrypting.
    const std::string message = EncryptAll(cipher, text);
    cipher.SetKeychain(&Keys().privateKeys);
    std::string info;
    for (auto _ : state) {
        std::size_t got = 0;
        // Counts the text bytes the engine hands out instead of keeping them, so the loop measures
        // decrypting rather than copying.
        const TextSink count = [&got](std::string_view text) {
            got += text.size();
            return true;
        };
        if (cipher.StartDecrypt() != CipherStatus::Ok) state.SkipWithError("StartDecrypt");
        for (std::size_t at = 0; at < message.size(); at += kRun) {
            const std::size_t n = std::min(kRun, message.size() - at);
            (void)cipher.DecryptInto(std::string_view(message).substr(at, n), at + n == message.size(), count, info);
        }
        // This also catches a failed EncryptAll: an empty message feeds no runs, so got stays 0.
        if (got != text.size()) state.SkipWithError("text lost");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// zlib alone with the format's parameters, for the ratio.
void BM_ZlibDeflate(benchmark::State& state) {
    const std::string text = bench::ProseText(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> area(32768);
    for (auto _ : state) {
        z_stream zs{};
        // Level 1, window bits 9 and memory level 9, matching what the engine is measured against.
        deflateInit2(&zs, 1, Z_DEFLATED, 9, 9, Z_DEFAULT_STRATEGY);
        std::size_t total = 0;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, text.size() - at);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + at));
            zs.avail_in = static_cast<uInt>(n);
            zs.next_out = area.data();
            zs.avail_out = static_cast<uInt>(area.size());
            // A sync flush after each piece, as the engine flushes, and Z_FINISH on the last
            // piece.
            deflate(&zs, at + n == text.size() ? Z_FINISH : Z_SYNC_FLUSH);
            total += area.size() - zs.avail_out;
        }
        deflateEnd(&zs);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ZlibInflate(benchmark::State& state) {
    const std::string text = bench::ProseText(static_cast<std::size_t>(state.range(0)));
    // Sized from compressBound with 64 spare bytes, for a single Z_FINISH call.
    std::vector<unsigned char> packed(compressBound(text.size()) + 64);
    z_stream zs{};
    deflateInit2(&zs, 1, Z_DEFLATED, 9, 9, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    // One deflate call with no flushes, so this stream has none of the sync points that the
    // engine's messages carry.
    deflate(&zs, Z_FINISH);
    packed.resize(packed.size() - zs.avail_out);
    deflateEnd(&zs);
    std::vector<unsigned char> area(32768);
    for (auto _ : state) {
        z_stream in{};
        inflateInit2(&in, 9);
        in.next_in = packed.data();
        in.avail_in = static_cast<uInt>(packed.size());
        std::size_t total = 0;
        int ret;
        do {
            in.next_out = area.data();
            in.avail_out = static_cast<uInt>(area.size());
            ret = inflate(&in, Z_NO_FLUSH);
            total += area.size() - in.avail_out;
        } while (ret == Z_OK);
        inflateEnd(&in);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Encrypt)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
// 8 MiB texts with one and with two workers. Time is wall-clock because the work is spread over
// threads.
BENCHMARK(BM_EncryptParallel)
    ->Args({8 << 20, 1})
    ->Args({8 << 20, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ZlibDeflate)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
