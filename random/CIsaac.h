// CIsaac: the program's only source of random numbers. It wraps the published
// ISAAC generator (32-bit words, 256-word state and result batches) with
// seeding, a lock and persistence.
//
// Two uses: the global generator, seeded once per run by InitGlobal from
// fresh kernel entropy mixed with the seed file (and a slow poll of system
// data when the file is not complete), and supplying all key material; and a
// session generator per cipher object, seeded by InitSession from 8 bytes so
// that both ends reproduce the same pad stream.
//
// Every public operation holds the generator's own mutex for its whole run,
// except that SaveState holds it only while it derives the file's words, so
// drawing goes on while the file is written. Internal failures are reported
// through ShowAlert ("Sigterm in: CIsaac::...") and turn into false / 0.
//
// Fails closed: a generator hands out words only while it is seeded (State),
// so key material never comes from a state nobody seeded or one a failed
// operation left half done. InitGlobal refuses to seed from the seed file
// alone: without fresh kernel entropy the slow poll has to bring in real
// system data. Draw says whether its words may be used; GetRandom keeps its
// old contract (0 on failure) for callers that cannot tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "random/SeedFile.h"

namespace kalmo {

class CIsaacTestPeer;

// Whether a generator may hand out words, and why not.
enum class GeneratorState : std::uint8_t {
    Unseeded,       // never seeded
    Seeded,         // InitGlobal or InitSession succeeded
    NoEntropy,      // InitGlobal had no fresh kernel entropy and the poll gathered too little
    SeedingFailed,  // seeding failed inside (memory, a digest the library could not make)
    DrawFailed,     // a draw failed: the state is not trusted until the next seeding
};

class CIsaac {
public:
    static constexpr std::size_t kWords = 256;
    static constexpr std::size_t kPoolSize = 0x40000;
    // Fresh kernel bytes InitGlobal mixes into every seed: a whole batch.
    static constexpr std::size_t kFreshBytes = kWords * 4;
    // What a slow poll must gather to stand in for fresh kernel entropy: more
    // than the clocks and process ids it always writes (64 bytes), so that
    // some system tables went in.
    static constexpr std::size_t kMinPollBytes = 512;

    CIsaac();
    ~CIsaac();
    CIsaac(const CIsaac&) = delete;
    CIsaac& operator=(const CIsaac&) = delete;

    // Global generator. The seed is the seed file (SeedFilePath)
    // (word i from line i), each word XORed with a word of fresh kernel
    // entropy, so runs that start from one file never share a stream. When
    // the file does not hold 256 words, or the kernel gives nothing, a slow
    // poll digested with RIPEMD-160 goes into words 0 to 4 as well (an
    // incomplete file's own words 0 to 4 are dropped for it). False, and the
    // generator unseeded (State says why), when the kernel gave nothing and
    // the poll fewer than kMinPollBytes, or on an internal failure.
    [[nodiscard]] bool InitGlobal();

    // Session generator: seed of 8..32 bytes, a multiple of 4, first byte of
    // each word least significant. Refused arguments give false and leave the
    // state as it was. Replaces the whole state.
    [[nodiscard]] bool InitSession(const std::uint8_t* seed, std::int32_t length);

    // The next word, from index 255 of a batch down to 0; 0 on failure
    // (not seeded, or the draw failed), which a caller cannot tell from a
    // drawn 0: key material comes through Draw.
    std::uint32_t GetRandom();

    // The next n words into out, exactly as n calls of GetRandom would give
    // them, under one hold of the lock. False, with out zeroed and nothing
    // drawn, when the generator is not seeded; false too when the draw fails
    // (alerted as GetRandom's failure), after which the generator stays
    // unusable until it is seeded again.
    [[nodiscard]] bool Draw(std::uint32_t* out, std::size_t n);

    // Seeded, or why the generator hands out nothing.
    GeneratorState State() const;

    // Writes the seed file, making its directory (0700) when missing. The file
    // never holds a word that GetRandom handed out: its 256 words are derived
    // one-way from the whole generator state (handed-out and scattered result
    // words, memory, accumulators, every digest ScatterSeed took), so the
    // next run's seed still depends on all of it. Skipped, and nothing
    // written, while the generator has never been seeded or has no path.
    // Saves run one at a time, each writing the state it found. Does not
    // change what GetRandom hands out.
    SeedSave SaveState();

    // Mixes 20 bytes (a digest of user timing) into the generator: five words
    // of the current batch at positions taken from the generator's own next
    // two words, later writes winning. The digest also bears on the next
    // SaveState.
    void ScatterSeed(const std::uint8_t digest[20]);

    // Where the seed file lives; tests point it elsewhere. Defaults to
    // SeedFile::DefaultPath().
    void SetSeedFilePath(std::string path);
    // An empty path means the file is neither read nor written.
    std::string SeedFilePath() const;

    // The slow poll InitGlobal runs when the seed file is not complete or the
    // kernel gives no fresh entropy: fills pool[0, size) from its start and
    // returns the bytes written. Defaults to linux_slow_poll; tests put in a
    // predictable one. An empty one restores the default.
    using SlowPoll = std::function<std::size_t(std::uint8_t* pool, std::size_t size)>;
    void SetSlowPoll(SlowPoll poll);

    // The fresh entropy InitGlobal mixes into every seed: fills out[0, size)
    // and returns true, or false when there is none to be had. Defaults to
    // linux_kernel_entropy (getrandom); tests put in a fixed one, with which
    // one seed file gives one stream again. An empty one restores the
    // default.
    using FreshEntropy = std::function<bool(std::uint8_t* out, std::size_t size)>;
    void SetFreshEntropy(FreshEntropy source);

private:
    friend class CIsaacTestPeer;

    // ISAAC's initialisation (flag always set) and one generation step, and
    // the next n words of the stream. All run only inside an operation that
    // holds the lock.
    void randinit(bool flag);
    void Refill();
    void DrawLocked(std::uint32_t* out, std::size_t n);

    void ClearContext() noexcept;
    // XORs bytes, four to a word with the first byte least significant, into
    // the result words from word 0 on.
    void MixIntoResults(const std::uint8_t* bytes, std::size_t size) noexcept;
    // Runs the slow poll and mixes its RIPEMD-160 digest into words 0 to 4;
    // the bytes the poll gathered.
    std::size_t MixSlowPoll();
    // The seed file's 256 words, one-way from the whole state.
    void DeriveFileWords(std::uint32_t (&words)[kWords]) const;

    // ---- the ISAAC context, laid out as the published reference does ----
    std::uint32_t m_count = 0;
    std::uint32_t m_results[kWords] = {};
    std::uint32_t m_memory[kWords] = {};
    std::uint32_t m_a = 0;
    std::uint32_t m_b = 0;
    std::uint32_t m_c = 0;

    mutable std::mutex m_mutex;
    // Held across a whole SaveState, so files land in the order of the
    // states they were derived from.
    std::mutex m_saveMutex;
    std::string m_seedFilePath;
    SlowPoll m_slowPoll;
    FreshEntropy m_freshEntropy;
    // Seeded after a successful InitGlobal or InitSession; SaveState refuses
    // to write a file from a generator that is not.
    GeneratorState m_state = GeneratorState::Unseeded;
    // Set through CIsaacTestPeer only: every draw fails as a lost lock would
    // make it, so that the callers' refusal can be seen.
    bool m_failDraws = false;
    // Running digest of every ScatterSeed input, so a stir still reaches the
    // seed file after a Refill has replaced the batch it was scattered into.
    std::uint8_t m_stirDigest[32] = {};

    // The entropy pool a slow poll fills (kPoolSize bytes); digested whole,
    // then wiped. Made by the first InitGlobal that polls, so the generators
    // that never poll (every session generator, and a global one with a seed
    // file and fresh kernel entropy) neither clear nor carry its 256 KiB.
    std::unique_ptr<std::uint8_t[]> m_pool;
};

}  // namespace kalmo
