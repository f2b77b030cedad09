#include "cipher/BodyCipher.h"

#include <mutex>

#include <gcrypt.h>

namespace kalmo {

namespace {

void InitGcryptOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Only Twofish is used from this library; its key schedule is wiped by
        // gcry_cipher_close, so the secure heap is not needed.
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

}  // namespace

// Twofish works block by block, but libgcrypt runs several blocks at once only
// in its chained modes, so runs go through those and the chaining is taken
// back out (the ECB results are the same):
//  - CFB decryption of the input X1..Xn-1, 0 with X0 as the IV gives
//    E(Xj) XOR Xj+1, so XORing Xj+1 back gives every E(Xj); the zero block
//    goes in a call of its own, the cipher's IV running on from the first;
//  - CBC decryption of C0..Cn-1 with a zero IV gives D(Cj) XOR Cj-1, and the
//    pad stream XORs Cj-1 back out along with the pad.
BodyCipher::Keying BodyCipher::Key(const std::uint8_t* otpMask, const std::uint8_t* padSeed, const std::uint8_t* key,
                                   bool enciphering) {
    if (!pads.Start(otpMask, padSeed)) return Keying::SeedRefused;
    InitGcryptOnce();
    CloseTwofish();
    const int mode = enciphering ? GCRY_CIPHER_MODE_CFB : GCRY_CIPHER_MODE_CBC;
    if (gcry_cipher_open(&twofish, GCRY_CIPHER_TWOFISH, mode, 0) != 0) {
        twofish = nullptr;
        return Keying::ModeRefused;
    }
    if (gcry_cipher_setkey(twofish, key, kKeySize) != 0) {
        CloseTwofish();
        return Keying::KeyRefused;
    }
    return Keying::Ready;
}

bool BodyCipher::Encipher(std::uint8_t* blocks, std::size_t n, std::uint8_t* out) {
    static constexpr std::uint8_t kZero[kBlockSize] = {};
    if (n == 0) return true;
    // The pads do not depend on the data, so the whole run is masked first
    // and enciphered in one call.
    if (!pads.Mask(blocks, n)) return false;
    const std::size_t chained = (n - 1) * kBlockSize;
    if (gcry_cipher_setiv(twofish, blocks, kBlockSize) != 0 ||
        (chained > 0 && gcry_cipher_decrypt(twofish, out, chained, blocks + kBlockSize, chained) != 0) ||
        gcry_cipher_decrypt(twofish, out + chained, kBlockSize, kZero, kBlockSize) != 0)
        return false;
    XorBlocks(out, blocks + kBlockSize, chained);
    return true;
}

bool BodyCipher::Decipher(const std::uint8_t* cipher, std::size_t n, std::uint8_t* plain) {
    static constexpr std::uint8_t kZeroIv[kBlockSize] = {};
    if (gcry_cipher_setiv(twofish, kZeroIv, kBlockSize) != 0 ||
        gcry_cipher_decrypt(twofish, plain, n * kBlockSize, cipher, n * kBlockSize) != 0)
        return false;
    return pads.Mask(plain, n, cipher);
}

void BodyCipher::CloseTwofish() noexcept {
    if (twofish != nullptr) gcry_cipher_close(twofish);
    twofish = nullptr;
}

void BodyCipher::Release() noexcept {
    CloseTwofish();
    pads.Wipe();
}

}  // namespace kalmo
