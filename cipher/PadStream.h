// The pad stream of one message body: a session generator seeded from the pad
// seed of the session block, and the pad register that masks the next body
// block. The register starts as R0 = otp mask | w0 | w1 (the generator's
// first two words) and takes the next four words after each block, the first
// at bytes 0-3, so both ends draw the same pads whatever the runs.
//
// One owner, one thread. Start fails when the generator refuses the seed, and
// Start and Mask when a draw fails (the blocks are then not to be used);
// nothing else fails. The register and the pads of the last stretch are wiped
// by Wipe and on destruction (each stretch's pads are written over by the
// next's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "random/CIsaac.h"

namespace kalmo {

// Stores w at p least significant byte first: the byte order of every
// generator word that goes into a message.
inline void StoreLe(std::uint8_t* p, std::uint32_t w) {
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

// out[i] ^= a[i] for bytes bytes (a multiple of 16), eight bytes at a time.
inline void XorBlocks(std::uint8_t* out, const std::uint8_t* a, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += 16) {
        std::uint64_t x[2], y[2];
        std::memcpy(x, out + i, 16);
        std::memcpy(y, a + i, 16);
        x[0] ^= y[0];
        x[1] ^= y[1];
        std::memcpy(out + i, x, 16);
    }
}

class PadStream {
public:
    static constexpr std::size_t kBlockSize = 16;
    static constexpr std::size_t kOtpMaskSize = 8;
    static constexpr std::size_t kPadSeedSize = 8;

    PadStream() = default;
    ~PadStream() { Wipe(); }
    PadStream(const PadStream&) = delete;
    PadStream& operator=(const PadStream&) = delete;

    // Seeds the generator from the pad seed and sets the register to R0;
    // false when seeding or drawing failed.
    [[nodiscard]] bool Start(const std::uint8_t* otpMask, const std::uint8_t* padSeed);

    // XORs the pads of the next n blocks into the blocks at p, advancing the
    // stream block by block. With chain, block j > 0 of p is also XORed with
    // block j - 1 of chain, which takes the chaining of a CBC decryption back
    // out. The pads of a stretch of blocks are drawn in one go, straight into
    // place, and XORed over the blocks 16 bytes at a time. False when a draw
    // failed: the blocks are then half masked and must not be used.
    [[nodiscard]] bool Mask(std::uint8_t* p, std::size_t n, const std::uint8_t* chain = nullptr);

    // Wipes the register.
    void Wipe() noexcept;

private:
    static constexpr std::size_t kStretch = 256;  // blocks per draw
    static constexpr std::size_t kPadWords = kBlockSize / 4;

    CIsaac generator;
    std::uint8_t pad[kBlockSize] = {};  // the pad for the next block
    // The pads of a stretch side by side: the register's, then those drawn
    // for the blocks after it, the last of which goes into the register. On
    // a little-endian machine the words drawn are already in byte order.
    alignas(16) std::array<std::uint32_t, (kStretch + 1) * kPadWords> stretch{};
};

}  // namespace kalmo
