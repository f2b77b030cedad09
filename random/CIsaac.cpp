#include "random/CIsaac.h"

#include "platform/Alert.h"
#include "platform/Home.h"
#include "platform/Platform.h"
#include "random/Digest.h"
#include "random/IsaacTexts.h"
#include "random/SeedFile.h"
#include "random/linux/KernelEntropy.h"
#include "random/linux/SlowPoll.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kalmo {
namespace {

std::uint32_t LoadLe32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void StoreLe32(std::uint8_t* p, std::uint32_t w) noexcept {
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

// ---- ISAAC mixing, as in the published reference ----

inline void Mix(std::uint32_t (&v)[8]) noexcept {
    auto& [a, b, c, d, e, f, g, h] = v;
    // clang-format off
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
    // clang-format on
}

// The value's bits 2..9 as a word index: the reference indexes the memory by
// byte offset, masked to a whole word.
inline std::uint32_t Ind(const std::uint32_t* mm, std::uint32_t x) noexcept {
    return mm[(x >> 2) & (CIsaac::kWords - 1)];
}

// out[i] = from[n - 1 - i].
void ReverseCopy(const std::uint32_t* from, std::size_t n, std::uint32_t* out) noexcept {
    using Words4 = std::uint32_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Words4 v;
        std::memcpy(&v, from + n - 4 - i, sizeof v);
        v = __builtin_shufflevector(v, v, 3, 2, 1, 0);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i) out[i] = from[n - 1 - i];
}

constexpr char kSeedFileLabel[] = "KalmoClipBoard seed file words";
constexpr char kStirLabel[] = "KalmoClipBoard stir";

}  // namespace

CIsaac::CIsaac() {
    try {
        m_seedFilePath = SeedFile::DefaultPath();
    } catch (...) {
        // No path: the seed file is then neither read nor written.
    }
}

CIsaac::~CIsaac() {
    ClearContext();
    if (m_pool) SecureWipe(m_pool.get(), kPoolSize);
}

void CIsaac::ClearContext() noexcept {
    SecureWipe(m_results, sizeof m_results);
    SecureWipe(m_memory, sizeof m_memory);
    SecureWipe(m_stirDigest, sizeof m_stirDigest);
    m_count = 0;
    m_a = 0;
    m_b = 0;
    m_c = 0;
}

void CIsaac::SetSeedFilePath(std::string path) {
    std::lock_guard lock(m_mutex);
    m_seedFilePath = std::move(path);
}

std::string CIsaac::SeedFilePath() const {
    std::lock_guard lock(m_mutex);
    return m_seedFilePath;
}

void CIsaac::SetSlowPoll(SlowPoll poll) {
    std::lock_guard lock(m_mutex);
    m_slowPoll = std::move(poll);
}

void CIsaac::SetFreshEntropy(FreshEntropy source) {
    std::lock_guard lock(m_mutex);
    m_freshEntropy = std::move(source);
}

// ---------------------------------------------------------------------------
// The ISAAC core
// ---------------------------------------------------------------------------

void CIsaac::Refill() {
    std::uint32_t* const mm = m_memory;
    std::uint32_t* r = m_results;
    std::uint32_t a = m_a;
    std::uint32_t b = m_b + (++m_c);
    constexpr std::size_t half = kWords / 2;

    // Each step pairs word i with word i + 128 (first half) or i - 128
    // (second half); the shift applied to a cycles through four values.
    auto step = [&](std::size_t i, std::size_t i2, std::uint32_t mixed) {
        const std::uint32_t x = mm[i];
        a = (a ^ mixed) + mm[i2];
        const std::uint32_t y = Ind(mm, x) + a + b;
        mm[i] = y;
        b = Ind(mm, y >> 8) + x;
        r[i] = b;
    };
    for (std::size_t base = 0; base < kWords; base += 4) {
        const std::size_t other = base < half ? base + half : base - half;
        step(base + 0, other + 0, a << 13);
        step(base + 1, other + 1, a >> 6);
        step(base + 2, other + 2, a << 2);
        step(base + 3, other + 3, a >> 16);
    }
    m_b = b;
    m_a = a;
}

void CIsaac::randinit(bool flag) {
    try {
        m_a = m_b = m_c = 0;
        std::uint32_t v[8];
        for (auto& w : v) w = 0x9E3779B9u;
        for (int i = 0; i < 4; ++i) Mix(v);

        // The first pass folds the seed (held in the result words) into the
        // memory, the second folds the memory into itself so every seed word
        // reaches every memory word.
        for (std::size_t i = 0; i < kWords; i += 8) {
            if (flag) {
                for (std::size_t j = 0; j < 8; ++j) v[j] += m_results[i + j];
            }
            Mix(v);
            for (std::size_t j = 0; j < 8; ++j) m_memory[i + j] = v[j];
        }
        if (flag) {
            for (std::size_t i = 0; i < kWords; i += 8) {
                for (std::size_t j = 0; j < 8; ++j) v[j] += m_memory[i + j];
                Mix(v);
                for (std::size_t j = 0; j < 8; ++j) m_memory[i + j] = v[j];
            }
        }
        SecureWipe(v, sizeof v);
        Refill();
        m_count = static_cast<std::uint32_t>(kWords);
    } catch (...) {
        ShowAlert(isaac_texts::kRandinit);
    }
}

// ---------------------------------------------------------------------------
// Seeding and drawing
// ---------------------------------------------------------------------------

bool CIsaac::InitSession(const std::uint8_t* seed, std::int32_t length) {
    if (seed == nullptr || length < 8 || length > 32 || length % 4 != 0) return false;
    try {
        std::lock_guard lock(m_mutex);
        ClearContext();
        m_state = GeneratorState::SeedingFailed;
        for (std::int32_t i = 0; i < length / 4; ++i) m_results[i] = LoadLe32(seed + 4 * i);
        randinit(true);
        m_state = GeneratorState::Seeded;
        return true;
    } catch (...) {
        ShowAlert(isaac_texts::kInitSession);
        return false;
    }
}

std::uint32_t CIsaac::GetRandom() {
    std::uint32_t word = 0;
    (void)Draw(&word, 1);
    return word;
}

bool CIsaac::Draw(std::uint32_t* out, std::size_t n) {
    try {
        std::lock_guard lock(m_mutex);
        if (m_state == GeneratorState::Seeded && m_failDraws) {
            m_state = GeneratorState::DrawFailed;
            throw std::runtime_error("draw failed");
        }
        if (m_state == GeneratorState::Seeded) {
            DrawLocked(out, n);
            return true;
        }
    } catch (...) {
        ShowAlert(isaac_texts::kGetRandom);
    }
    std::fill_n(out, n, 0u);
    return false;
}

GeneratorState CIsaac::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void CIsaac::DrawLocked(std::uint32_t* out, std::size_t n) {
    while (n > 0) {
        if (m_count == 0) {
            Refill();
            m_count = static_cast<std::uint32_t>(kWords);
        }
        // The batch is handed out from its top index down, four words at a
        // time where it can.
        const std::size_t take = std::min<std::size_t>(n, m_count);
        ReverseCopy(m_results + m_count - take, take, out);
        m_count -= static_cast<std::uint32_t>(take);
        out += take;
        n -= take;
    }
}

// ---------------------------------------------------------------------------
// The global generator: seed file, poll, stirring
// ---------------------------------------------------------------------------

void CIsaac::MixIntoResults(const std::uint8_t* bytes, std::size_t size) noexcept {
    for (std::size_t k = 0; k < size / 4 && k < kWords; ++k) m_results[k] ^= LoadLe32(bytes + 4 * k);
}

std::size_t CIsaac::MixSlowPoll() {
    if (!m_pool) m_pool = std::make_unique<std::uint8_t[]>(kPoolSize);
    const std::size_t polled =
        m_slowPoll ? m_slowPoll(m_pool.get(), kPoolSize) : linux_slow_poll(m_pool.get(), kPoolSize);
    std::uint8_t digest[kRipemd160Size];
    const bool ok = Ripemd160(m_pool.get(), kPoolSize, digest);
    // The pool is as secret as the seed words made from it.
    SecureWipe(m_pool.get(), kPoolSize);
    if (ok) MixIntoResults(digest, sizeof digest);
    SecureWipe(digest, sizeof digest);
    if (!ok) throw std::runtime_error("RIPEMD-160 unavailable");
    return std::min(polled, kPoolSize);
}

bool CIsaac::InitGlobal() {
    try {
        std::lock_guard lock(m_mutex);
        ClearContext();
        m_state = GeneratorState::SeedingFailed;
        const bool complete = SeedFile::Read(m_seedFilePath, m_results) == kWords;
        // An incomplete file keeps its words 5 and up; words 0 to 4 are the
        // poll's whatever the file gave there.
        if (!complete) std::fill_n(m_results, 5, 0u);

        // Fresh entropy in every run, so that runs which share a seed file
        // (started together, the file restored from a backup, or one that
        // cannot be rewritten) never share a stream.
        std::uint8_t fresh[kFreshBytes];
        const bool gotFresh =
            m_freshEntropy ? m_freshEntropy(fresh, sizeof fresh) : linux_kernel_entropy(fresh, sizeof fresh);
        if (gotFresh) MixIntoResults(fresh, sizeof fresh);
        SecureWipe(fresh, sizeof fresh);
        // Without it the file never seeds alone: the poll joins in, and has
        // to bring more than its clocks.
        const std::size_t polled = !complete || !gotFresh ? MixSlowPoll() : 0;
        if (!gotFresh && polled < kMinPollBytes) {
            ClearContext();
            m_state = GeneratorState::NoEntropy;
            return false;
        }

        randinit(true);
        m_state = GeneratorState::Seeded;
        return true;
    } catch (...) {
        ShowAlert(isaac_texts::kInitGlobal);
        return false;
    }
}

void CIsaac::ScatterSeed(const std::uint8_t digest[20]) {
    try {
        std::lock_guard lock(m_mutex);
        if (digest == nullptr) return;
        // The positions are the generator's own next words: as hard to guess
        // as its output, and no other code's random numbers move with them.
        // All five are drawn before anything is written.
        std::uint32_t draw[2];
        DrawLocked(draw, 2);
        const std::size_t pos[5] = {draw[0] & 0xFFu, draw[0] >> 8 & 0xFFu, draw[0] >> 16 & 0xFFu, draw[0] >> 24,
                                    draw[1] & 0xFFu};
        SecureWipe(draw, sizeof draw);
        for (std::size_t k = 0; k < 5; ++k) m_results[pos[k]] = LoadLe32(digest + 4 * k);

        // A later Refill overwrites the batch, scattered words included; the
        // running digest keeps the stir for the seed file regardless.
        const DigestPiece pieces[] = {
            {kStirLabel, sizeof kStirLabel - 1}, {m_stirDigest, sizeof m_stirDigest}, {digest, 20}};
        if (!Sha256(pieces, 3, m_stirDigest)) throw std::runtime_error("SHA-256 unavailable");
    } catch (...) {
        ShowAlert(isaac_texts::kScatterSeed);
    }
}

void CIsaac::DeriveFileWords(std::uint32_t (&words)[kWords]) const {
    // The file's words come through a one-way function of the whole state:
    // they reveal neither words already handed out (keys and masks of
    // messages sent this run) nor the words still to come, yet every result
    // word, every memory word and every stir bears on them. The generator
    // itself is left exactly as it was.
    constexpr std::size_t kStateBytes = (2 * kWords + 4) * 4;
    std::uint8_t state[kStateBytes];
    std::uint8_t* at = state;
    auto put = [&at](std::uint32_t w) {
        StoreLe32(at, w);
        at += 4;
    };
    for (const std::uint32_t w : m_results) put(w);
    for (const std::uint32_t w : m_memory) put(w);
    for (const std::uint32_t w : {m_a, m_b, m_c, m_count}) put(w);

    std::uint8_t key[kSha256Size];
    const DigestPiece keyPieces[] = {
        {kSeedFileLabel, sizeof kSeedFileLabel - 1}, {state, sizeof state}, {m_stirDigest, sizeof m_stirDigest}};
    bool ok = Sha256(keyPieces, 3, key);
    SecureWipe(state, sizeof state);

    for (std::uint32_t block = 0; ok && block < kWords / 8; ++block) {
        std::uint8_t counter[4];
        StoreLe32(counter, block);
        std::uint8_t out[kSha256Size];
        const DigestPiece pieces[] = {{key, sizeof key}, {counter, sizeof counter}};
        ok = Sha256(pieces, 2, out);
        for (std::size_t j = 0; ok && j < 8; ++j) words[block * 8 + j] = LoadLe32(out + 4 * j);
        SecureWipe(out, sizeof out);
    }
    SecureWipe(key, sizeof key);
    if (!ok) {
        SecureWipe(words, sizeof words);
        throw std::runtime_error("SHA-256 unavailable");
    }
}

SeedSave CIsaac::SaveState() {
    std::uint32_t words[kWords];
    SeedSave saved{SeedSave::Outcome::Skipped};
    try {
        std::lock_guard saving(m_saveMutex);
        std::string path;
        {
            std::lock_guard lock(m_mutex);
            if (m_state != GeneratorState::Seeded || m_seedFilePath.empty()) return saved;
            path = m_seedFilePath;
            DeriveFileWords(words);
        }
        // The seed file's own directory (the user's state directory, say) is
        // made on the first save that needs it.
        const std::size_t slash = path.rfind('/');
        const int made = slash == std::string::npos || slash == 0 ? 0 : MakePrivateDirectories(path.substr(0, slash));
        saved = made == 0 ? SeedFile::Write(path, words) : SeedSave{SeedSave::Outcome::Failed, made};
    } catch (...) {
        ShowAlert(isaac_texts::kSaveState);
        saved = {SeedSave::Outcome::Failed};
    }
    SecureWipe(words, sizeof words);
    return saved;
}

}  // namespace kalmo
