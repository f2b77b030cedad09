#include "cipher/RsaOaep.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace kalmo {

namespace {

struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// One RSA-OAEP step (SHA-1, MGF1 with SHA-1, empty label) through a context
// of the key: the bytes written, or -1 when the key, the mode or the input is
// refused.
long RsaOaep(EVP_PKEY* key, bool forEncryption, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out,
             std::size_t outSize) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx) return -1;
    const int ok = forEncryption ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
    if (ok <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) <= 0)
        return -1;
    std::size_t outLen = outSize;
    const int done = forEncryption ? EVP_PKEY_encrypt(ctx.get(), out, &outLen, in, inLen)
                                   : EVP_PKEY_decrypt(ctx.get(), out, &outLen, in, inLen);
    return done <= 0 ? -1 : static_cast<long>(outLen);
}

}  // namespace

long RsaOaepEncrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize) {
    return RsaOaep(key, true, in, inLen, out, outSize);
}

long RsaOaepDecrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize) {
    return RsaOaep(key, false, in, inLen, out, outSize);
}

}  // namespace kalmo
