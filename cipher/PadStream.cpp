#include "cipher/PadStream.h"

#include <algorithm>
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

void PadStream::Mask(std::uint8_t* p, std::size_t n, const std::uint8_t* chain) {
    constexpr std::size_t kStretch = 256;  // blocks per draw
    constexpr std::size_t kPadWords = kBlockSize / 4;
    std::uint32_t words[kStretch * kPadWords];
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(kStretch, n - done);
        // The pads after the register's: blocks done+1 .. done+m.
        generator.GetRandomWords(words, m * kPadWords);
        for (std::size_t b = 0; b < m; ++b, p += kBlockSize) {
            std::uint64_t x[2], y[2];
            std::memcpy(x, p, kBlockSize);
            std::memcpy(y, pad, kBlockSize);
            x[0] ^= y[0];
            x[1] ^= y[1];
            if (chain != nullptr && done + b > 0) {
                std::memcpy(y, chain + (done + b - 1) * kBlockSize, kBlockSize);
                x[0] ^= y[0];
                x[1] ^= y[1];
            }
            std::memcpy(p, x, kBlockSize);
            for (std::size_t i = 0; i < kPadWords; ++i) StoreLe(pad + 4 * i, words[b * kPadWords + i]);
        }
        done += m;
    }
    SecureWipe(words, std::min(kStretch, n) * kBlockSize);
}

void PadStream::Wipe() noexcept { SecureWipe(pad, sizeof pad); }

}  // namespace kalmo
