// RSA-OAEP as messages use it to wrap the session block: SHA-1, MGF1 with
// SHA-1, an empty label, through OpenSSL's EVP interface. Stateless and safe
// from any thread; a refused key, mode or input gives -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include <openssl/types.h>

namespace kalmo {

// Wraps inLen bytes for the public (or private) key into out (room outSize,
// at least the modulus length); the number of bytes written, or -1.
long RsaOaepEncrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize);

// Unwraps inLen bytes with the private key into out (room outSize; the
// modulus length is always enough); the number of bytes written, or -1.
long RsaOaepDecrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize);

}  // namespace kalmo
