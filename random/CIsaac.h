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

    // Writes the seed file ("zuviruriv.rnd" beside the executable). True when
    // written. The file never holds a word that GetRandom handed out.
    bool SaveState();

    // Mixes 20 bytes (a digest of user timing) into the generator.
    void ScatterSeed(const std::uint8_t digest[20]);

    // Where the seed file lives; tests point it elsewhere. Defaults to the
    // executable's directory + "zuviruriv.rnd".
    void SetSeedFilePath(std::string path);
    const std::string& SeedFilePath() const { return seedFilePath; }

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
    std::mutex m_mutex;
    std::string seedFilePath;

public:
    // The entropy pool a slow poll fills; digested whole.
    std::uint8_t m_pool[kPoolSize] = {};
};

inline constexpr const char* kSeedFileName = "zuviruriv.rnd";

}  // namespace kalmo
