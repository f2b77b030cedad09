// The tests' view into a generator's ISAAC context: the result batch, the
// memory, the accumulators and the poll's pool, and the reference routines
// (randinit, one generation step) driven by hand. For tests only; the
// program reaches the generator through its public operations alone.
#pragma once

#include "random/CIsaac.h"

#include <cstdint>
#include <iterator>
#include <tuple>
#include <vector>

namespace kalmo {

class CIsaacTestPeer {
public:
    // The seed words before Randinit, or the batch to scribble on.
    static std::uint32_t* Results(CIsaac& g) { return g.m_results; }

    static std::vector<std::uint32_t> ResultWords(const CIsaac& g) {
        return {std::begin(g.m_results), std::end(g.m_results)};
    }
    static std::vector<std::uint32_t> MemoryWords(const CIsaac& g) {
        return {std::begin(g.m_memory), std::end(g.m_memory)};
    }
    static std::uint32_t Count(const CIsaac& g) { return g.m_count; }
    // m_count, m_a, m_b, m_c.
    static std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t> Counters(const CIsaac& g) {
        return {g.m_count, g.m_a, g.m_b, g.m_c};
    }
    // The whole context: equal for two generators that will draw alike.
    static bool SameState(const CIsaac& a, const CIsaac& b) {
        return Counters(a) == Counters(b) && ResultWords(a) == ResultWords(b) && MemoryWords(a) == MemoryWords(b);
    }
    // The slow poll's pool; null until a poll ran.
    static const std::uint8_t* Pool(const CIsaac& g) { return g.m_pool.get(); }

    // randinit on the seed words in place; the generator counts as seeded.
    static void Randinit(CIsaac& g) {
        g.randinit(true);
        g.m_state = GeneratorState::Seeded;
    }
    // From now on every draw fails, as a lost lock would make it (or, with
    // false, no longer).
    static void FailDraws(CIsaac& g, bool fail = true) { g.m_failDraws = fail; }
    static void Refill(CIsaac& g) { g.Refill(); }
};

}  // namespace kalmo
