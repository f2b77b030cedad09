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

// RSA-OAEP (SHA-1, MGF1 with SHA-1, empty label) through a context of the
// key; null when the key or the mode is refused.
PkeyCtxPtr OaepContext(EVP_PKEY* key, bool forEncryption)
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx)
        return nullptr;
    int ok = forEncryption ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
    if (ok <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0
        || EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) <= 0
        || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) <= 0)
        return nullptr;
    return ctx;
}

}  // namespace

long RsaOaepEncrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize)
{
    PkeyCtxPtr ctx = OaepContext(key, true);
    std::size_t outLen = outSize;
    if (!ctx || EVP_PKEY_encrypt(ctx.get(), out, &outLen, in, inLen) <= 0)
        return -1;
    return static_cast<long>(outLen);
}

long RsaOaepDecrypt(EVP_PKEY* key, const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outSize)
{
    PkeyCtxPtr ctx = OaepContext(key, false);
    std::size_t outLen = outSize;
    if (!ctx || EVP_PKEY_decrypt(ctx.get(), out, &outLen, in, inLen) <= 0)
        return -1;
    return static_cast<long>(outLen);
}

}  // namespace kalmo
