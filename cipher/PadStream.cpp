#include "cipher/PadStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Platform.h"

namespace kalmo {

bool PadStream::Start(const std::uint8_t* otpMask, const std::uint8_t* padSeed) {
    if (!generator.InitSession(padSeed, static_cast<std::int32_t>(kPadSeedSize))) return false;
    std::memcpy(pad, otpMask, kOtpMaskSize);
    StoreLe(pad + 8, generator.GetRandom());
    StoreLe(pad + 12, generator.GetRandom());
    return true;
}

namespace {

// out[i] ^= a[i] for bytes bytes (a multiple of 16), eight bytes at a time.
inline void XorInto(std::uint8_t* out, const std::uint8_t* a, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += 16) {
        std::uint64_t x[2], y[2];
        std::memcpy(x, out + i, 16);
        std::memcpy(y, a + i, 16);
        x[0] ^= y[0];
        x[1] ^= y[1];
        std::memcpy(out + i, x, 16);
    }
}

}  // namespace

void PadStream::Mask(std::uint8_t* p, std::size_t n, const std::uint8_t* chain) {
    constexpr std::size_t kStretch = 256;  // blocks per draw
    constexpr std::size_t kPadWords = kBlockSize / 4;
    // The pads of a stretch side by side: the register's, then those drawn
    // for the blocks after it, the last of which stays in the register. On a
    // little-endian machine the words drawn are already in their byte order.
    alignas(16) std::uint32_t words[(kStretch + 1) * kPadWords];
    auto* pads = reinterpret_cast<std::uint8_t*>(words);
    std::size_t used = 0;
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(kStretch, n - done);
        const std::size_t bytes = m * kBlockSize;
        std::memcpy(pads, pad, kBlockSize);
        generator.GetRandomWords(words + kPadWords, m * kPadWords);
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = kPadWords; i < (m + 1) * kPadWords; ++i) StoreLe(pads + 4 * i, words[i]);
        }
        XorInto(p, pads, bytes);
        // The CBC chain: block j > 0 of the call also takes block j - 1.
        if (chain != nullptr) {
            const std::size_t first = done == 0 ? kBlockSize : 0;
            XorInto(p + first, chain + (done * kBlockSize + first - kBlockSize), bytes - first);
        }
        std::memcpy(pad, pads + bytes, kBlockSize);
        used = std::max(used, bytes + kBlockSize);
        p += bytes;
        done += m;
    }
    SecureWipe(words, used);
}

void PadStream::Wipe() noexcept { SecureWipe(pad, sizeof pad); }

}  // namespace kalmo
