// CIsaac: the program's only source of random numbers. It wraps the published
// ISAAC generator (32-bit words, 256-word state and result batches) with
// seeding, a lock and persistence.
//
// Two uses: the global generator, seeded once by InitGlobal (from the seed
// file, or from a slow poll of system data) and supplying all key material;
// and a session generator per cipher object, seeded by InitSession from 8
// bytes so that both ends reproduce the same pad stream.
//
// Every public operation holds the generator's own mutex for its whole run.
// Internal failures are reported through ShowAlert ("Sigterm in: CIsaac::...")
// and turn into false / 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kalmo {

class CIsaac {
public:
    static constexpr std::size_t kWords = 256;
    static constexpr std::size_t kPoolSize = 0x40000;

    // Seeds the C library's rand() with the time (used by ScatterSeed).
    CIsaac();
    virtual ~CIsaac();
    CIsaac(const CIsaac&) = delete;
    CIsaac& operator=(const CIsaac&) = delete;

    // Global generator: seeds from the seed file beside the executable when it
    // holds 256 words, otherwise from a slow poll digested with RIPEMD-160.
    [[nodiscard]] bool InitGlobal();

    // Session generator: seed of 8..32 bytes, a multiple of 4, first byte of
    // each word least significant. Refused arguments give false and leave the
    // state as it was. Replaces the whole state.
    [[nodiscard]] bool InitSession(const std::uint8_t* seed, std::int32_t length);

    // The next word, from index 255 of a batch down to 0; 0 on failure.
    std::uint32_t GetRandom();

    // The next n words into out, exactly as n calls of GetRandom would give
    // them, under one hold of the lock.
    void GetRandomWords(std::uint32_t* out, std::size_t n);

    // Writes the seed file ("zuviruriv.rnd" beside the executable). True when
    // written. The file never holds a word that GetRandom handed out: its 256
    // words are derived one-way from the whole generator state (handed-out and
    // scattered result words, memory, accumulators, every digest ScatterSeed
    // took), so the next run's seed still depends on all of it. The file is
    // written 0600 beside the old one and renamed over it. False, and nothing
    // written, while the generator has never been seeded. Does not change what
    // GetRandom hands out.
    bool SaveState();

    // Mixes 20 bytes (a digest of user timing) into the generator: five words
    // of the current batch at positions from five rand() values, later writes
    // winning. The digest also bears on the next SaveState.
    void ScatterSeed(const std::uint8_t digest[20]);

    // Where the seed file lives; tests point it elsewhere. Defaults to the
    // executable's directory + "zuviruriv.rnd".
    void SetSeedFilePath(std::string path);
    // An empty path means the file is neither read nor written.
    const std::string& SeedFilePath() const { return seedFilePath; }

    // The slow poll InitGlobal runs when the seed file is not complete: fills
    // pool[0, size) from its start and returns the bytes written. Defaults to
    // linux_slow_poll; tests put in a predictable one. An empty one restores
    // the default.
    using SlowPoll = std::function<std::size_t(std::uint8_t* pool, std::size_t size)>;
    void SetSlowPoll(SlowPoll poll);

    // ---- the ISAAC context, laid out as the published reference does ----
    std::uint32_t m_count = 0;
    std::uint32_t m_results[kWords] = {};
    std::uint32_t m_memory[kWords] = {};
    std::uint32_t m_a = 0;
    std::uint32_t m_b = 0;
    std::uint32_t m_c = 0;

protected:
    // ISAAC's initialisation (flag always set) and one generation step. Both
    // run only inside an operation that holds the lock.
    void randinit(bool flag);
    void Refill();

private:
    void ClearContext() noexcept;

    std::mutex m_mutex;
    std::string seedFilePath;
    SlowPoll slowPoll;
    // Set by a successful InitGlobal or InitSession; SaveState refuses to
    // write a file from a generator that was never seeded.
    bool seeded = false;
    // Running digest of every ScatterSeed input, so a stir still reaches the
    // seed file after a Refill has replaced the batch it was scattered into.
    std::uint8_t stirDigest[32] = {};

public:
    // The entropy pool a slow poll fills (kPoolSize bytes); digested whole,
    // then wiped. Made by the first InitGlobal that polls, so the generators
    // that never poll (every session generator, and a global one with a seed
    // file) neither clear nor carry its 256 KiB.
    std::unique_ptr<std::uint8_t[]> m_pool;
};

inline constexpr const char* kSeedFileName = "zuviruriv.rnd";

}  // namespace kalmo
