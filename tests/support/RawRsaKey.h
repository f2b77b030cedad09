// RSA public keys made from raw numbers, for tests of keys no one should
// accept: an exponent of 1 or 2, an even modulus, a modulus far too large.
// Such keys cannot be generated, and a key of 20,000 bits would take
// minutes to; here the numbers are put together directly.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <string>

namespace kalmo::test {

using BnHolder = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using PkeyHolder = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

inline BnHolder Bn(unsigned long word) {
    BnHolder bn(BN_new(), BN_free);
    if (bn) BN_set_word(bn.get(), word);
    return bn;
}

// A random number of exactly `bits` bits, odd or even as asked.
inline BnHolder RandomModulus(int bits, bool odd) {
    BnHolder n(BN_new(), BN_free);
    if (!n || BN_rand(n.get(), bits, BN_RAND_TOP_ONE, odd ? BN_RAND_BOTTOM_ODD : BN_RAND_BOTTOM_ANY) != 1)
        return BnHolder(nullptr, BN_free);
    if (!odd && BN_is_odd(n.get())) BN_sub_word(n.get(), 1);
    return n;
}

// The modulus of key (an RSA key), copied.
inline BnHolder ModulusOf(const EVP_PKEY* key) {
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    return BnHolder(n, BN_free);
}

inline PkeyHolder RsaPublicKeyFrom(const BIGNUM* n, const BIGNUM* e) {
    PkeyHolder none(nullptr, EVP_PKEY_free);
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!build || n == nullptr || e == nullptr || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e) != 1)
        return none;
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                   OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return none;
    return PkeyHolder(key, EVP_PKEY_free);
}

// The "RSA PUBLIC KEY" PEM block of key, written by OpenSSL's encoder.
inline std::string RsaPublicPem(const EVP_PKEY* key) {
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        key ? OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr) : nullptr,
        OSSL_ENCODER_CTX_free);
    unsigned char* pem = nullptr;
    std::size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &pem, &length) != 1) return {};
    std::string text(reinterpret_cast<const char*>(pem), length);
    OPENSSL_free(pem);
    return text;
}

}  // namespace kalmo::test
