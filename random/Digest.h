// One-shot message digests for the generator: RIPEMD-160 for the poll pool
// and the tick stir, SHA-256 for deriving the seed file's words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmo {

inline constexpr std::size_t kRipemd160Size = 20;
inline constexpr std::size_t kSha256Size = 32;

// A digest over the pieces in order, as if they were one buffer. False when
// the library cannot provide the algorithm; out is then unspecified.
struct DigestPiece {
    const void* data;
    std::size_t size;
};
[[nodiscard]] bool Ripemd160(const DigestPiece* pieces, std::size_t count, std::uint8_t out[kRipemd160Size]) noexcept;
[[nodiscard]] bool Sha256(const DigestPiece* pieces, std::size_t count, std::uint8_t out[kSha256Size]) noexcept;

[[nodiscard]] inline bool Ripemd160(const void* data, std::size_t size, std::uint8_t out[kRipemd160Size]) noexcept {
    const DigestPiece piece{data, size};
    return Ripemd160(&piece, 1, out);
}

}  // namespace kalmo
