#include "random/Digest.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <mutex>

namespace kalmo {
namespace {

// RIPEMD-160 sits in the default provider from OpenSSL 3.0.7 on; older 3.0
// releases only have it in the legacy provider. Loading a provider by hand
// stops the default one from loading on its own, so the fallback loads both.
EVP_MD* FetchRipemd160() {
    static std::once_flag legacyOnce;
    EVP_MD* md = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
    if (md != nullptr) return md;
    std::call_once(legacyOnce, [] {
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
    });
    return EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
}

bool Run(EVP_MD* md, const DigestPiece* pieces, std::size_t count, std::uint8_t* out) noexcept {
    if (md == nullptr) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx != nullptr && EVP_DigestInit_ex2(ctx, md, nullptr) == 1;
    for (std::size_t i = 0; ok && i < count; ++i) {
        if (pieces[i].size != 0) ok = EVP_DigestUpdate(ctx, pieces[i].data, pieces[i].size) == 1;
    }
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, out, &len) == 1;
    EVP_MD_CTX_free(ctx);  // also cleanses the digest state
    EVP_MD_free(md);
    return ok;
}

}  // namespace

bool Ripemd160(const DigestPiece* pieces, std::size_t count, std::uint8_t out[kRipemd160Size]) noexcept {
    return Run(FetchRipemd160(), pieces, count, out);
}

bool Sha256(const DigestPiece* pieces, std::size_t count, std::uint8_t out[kSha256Size]) noexcept {
    return Run(EVP_MD_fetch(nullptr, "SHA256", nullptr), pieces, count, out);
}

}  // namespace kalmo
