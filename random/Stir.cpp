/*
 * Turns the tick counts into decimal text, digests that text with RIPEMD-160 and passes the
 * 20-byte digest to the global generator's ScatterSeed. Any failure, whether thrown or returned by
 * the digest, becomes a single alert instead of a stir. The text and the digest are both wiped
 * before returning, whether or not the stir took place.
 */
#include "random/Stir.h"

#include "platform/Alert.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"
#include "random/Digest.h"
#include "random/IsaacTexts.h"

#include <cstdio>

namespace kalmo {

std::string TickText(const std::vector<std::uint32_t>& ticks) {
    std::string text;
    text.reserve(ticks.size() * 10);
    for (const std::uint32_t t : ticks) {
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(t));
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

void StirWithTicks(CIsaac& global, const std::vector<std::uint32_t>& ticks) {
    if (ticks.empty()) return;
    std::string text;
    std::uint8_t digest[kRipemd160Size];
    bool ok = false;
    // TickText allocates and can throw; catching here sends that failure down the same alert path
    // as a failed digest.
    try {
        text = TickText(ticks);
        ok = Ripemd160(text.data(), text.size(), digest);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        global.ScatterSeed(digest);
    } else {
        ShowAlert(isaac_texts::kStirWithTicks);
    }
    SecureWipe(text.data(), text.size());
    SecureWipe(digest, sizeof digest);
}

}  // namespace kalmo
