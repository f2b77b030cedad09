// The cipher of a message body: Twofish-256 with the session key, each
// 16-byte block XORed with its pad from the pad stream and then enciphered on
// its own. Runs of blocks go through libgcrypt in one call each.
//
// One owner, one thread. Failures are values: Key says which step refused,
// Encipher and Decipher give false when libgcrypt refuses or the pad stream
// cannot draw. The Twofish key schedule is wiped when it is closed (Release,
// destruction, a new Key), the pad register by Release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/PadStream.h"

struct gcry_cipher_handle;

namespace kalmo {

class BodyCipher {
public:
    static constexpr std::size_t kBlockSize = 16;
    static constexpr std::size_t kKeySize = 32;

    enum class Keying { Ready, SeedRefused, ModeRefused, KeyRefused };

    BodyCipher() = default;
    ~BodyCipher() { Release(); }
    BodyCipher(const BodyCipher&) = delete;
    BodyCipher& operator=(const BodyCipher&) = delete;

    // Starts the pad stream from the otp mask and the pad seed, then keys
    // Twofish with the session key for enciphering or for deciphering.
    [[nodiscard]] Keying Key(const std::uint8_t* otpMask, const std::uint8_t* padSeed, const std::uint8_t* key,
                             bool enciphering);

    // Twofish is keyed.
    [[nodiscard]] bool IsKeyed() const { return twofish != nullptr; }

    // Masks the n blocks at blocks with their pads, in place, and enciphers
    // them into out (n blocks).
    [[nodiscard]] bool Encipher(std::uint8_t* blocks, std::size_t n, std::uint8_t* out);

    // Deciphers n blocks from cipher into plain and takes the pads off.
    [[nodiscard]] bool Decipher(const std::uint8_t* cipher, std::size_t n, std::uint8_t* plain);

    // Closes Twofish and wipes the pad register.
    void Release() noexcept;

private:
    void CloseTwofish() noexcept;

    PadStream pads;
    gcry_cipher_handle* twofish = nullptr;
};

}  // namespace kalmo
