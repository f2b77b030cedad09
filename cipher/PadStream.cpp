/*
 * Start seeds the generator and builds the register from the OTP mask and two drawn words, and
 * must come first. Mask then lays the register and freshly drawn pads side by side a stretch at a
 * time, XORs them over the blocks, and keeps the pad after the last block as the next register.
 */
#include "cipher/PadStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Platform.h"

namespace kalmo {

bool PadStream::Start(const std::uint8_t* otpMask, const std::uint8_t* padSeed) {
    if (!generator.InitSession(padSeed, static_cast<std::int32_t>(kPadSeedSize))) return false;
    std::memcpy(pad, otpMask, kOtpMaskSize);
    std::uint32_t first[2];
    if (!generator.Draw(first, 2)) return false;
    StoreLe(pad + 8, first[0]);
    StoreLe(pad + 12, first[1]);
    SecureWipe(first, sizeof first);
    return true;
}

bool PadStream::Mask(std::uint8_t* p, std::size_t n, const std::uint8_t* chain) {
    auto* pads = reinterpret_cast<std::uint8_t*>(stretch.data());
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(kStretch, n - done);
        const std::size_t bytes = m * kBlockSize;
        // The register fills slot 0, so the m blocks take slots 0 to m-1 and the extra draw fills
        // slot m.
        std::memcpy(pads, pad, kBlockSize);
        if (!generator.Draw(stretch.data() + kPadWords, m * kPadWords)) return false;
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = kPadWords; i < (m + 1) * kPadWords; ++i) StoreLe(pads + 4 * i, stretch[i]);
        }
        XorBlocks(p, pads, bytes);
        // The CBC chain: block j > 0 of the call also takes block j - 1.
        if (chain != nullptr) {
            // Only the call's first block skips chaining; with done = 256, block 0 of this stretch
            // takes chain block 255 (offset 256*16 - 16).
            const std::size_t first = done == 0 ? kBlockSize : 0;
            XorBlocks(p + first, chain + (done * kBlockSize + first - kBlockSize), bytes - first);
        }
        // Slot m, past the stretch's blocks, is the pad for the next block.
        std::memcpy(pad, pads + bytes, kBlockSize);
        p += bytes;
        done += m;
    }
    return true;
}

void PadStream::Wipe() noexcept {
    SecureWipe(pad, sizeof pad);
    SecureWipe(stretch.data(), sizeof stretch);
}

}  // namespace kalmo
