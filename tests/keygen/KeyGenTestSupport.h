// Helpers for the key generation tests: what OpenSSL finds in a written
// private key block, and loading a written pair through the keychain.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "keys/KeyTestSupport.h"
#include "keys/Keychain.h"

namespace kalmo::test {

// The encryption parameters of a PKCS #8 "ENCRYPTED PRIVATE KEY" block.
struct Pkcs8Params {
    bool parsed = false;
    int scheme = NID_undef;  // NID_pbes2 expected
    int kdf = NID_undef;     // NID_id_pbkdf2
    int prf = NID_undef;     // NID_hmacWithSHA256; an absent PRF means HMAC-SHA1
    long iterations = 0;
    int saltBytes = 0;
    int cipher = NID_undef;  // NID_aes_256_cbc
};

inline Pkcs8Params ReadPkcs8Params(const std::string& fileBytes) {
    Pkcs8Params p;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(fileBytes.data(), static_cast<int>(fileBytes.size())),
                                                  BIO_free);
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sig(PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr),
                                                            X509_SIG_free);
    if (!sig) return p;
    const X509_ALGOR* alg = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(sig.get(), &alg, &digest);
    const ASN1_OBJECT* oid = nullptr;
    int ptype = 0;
    const void* pval = nullptr;
    X509_ALGOR_get0(&oid, &ptype, &pval, alg);
    p.scheme = OBJ_obj2nid(oid);
    if (p.scheme != NID_pbes2 || ptype != V_ASN1_SEQUENCE) return p;

    ASN1_TYPE seq{};
    seq.type = V_ASN1_SEQUENCE;
    seq.value.sequence = const_cast<ASN1_STRING*>(static_cast<const ASN1_STRING*>(pval));
    std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> pbe2(
        static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), &seq)), PBE2PARAM_free);
    if (!pbe2) return p;
    p.kdf = OBJ_obj2nid(pbe2->keyfunc->algorithm);
    p.cipher = OBJ_obj2nid(pbe2->encryption->algorithm);
    if (p.kdf != NID_id_pbkdf2) return p;
    std::unique_ptr<PBKDF2PARAM, decltype(&PBKDF2PARAM_free)> kdf(
        static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)),
        PBKDF2PARAM_free);
    if (!kdf) return p;
    p.iterations = ASN1_INTEGER_get(kdf->iter);
    p.prf = kdf->prf != nullptr ? OBJ_obj2nid(kdf->prf->algorithm) : NID_hmacWithSHA1;
    if (kdf->salt != nullptr && kdf->salt->type == V_ASN1_OCTET_STRING)
        p.saltBytes = ASN1_STRING_length(kdf->salt->value.octet_string);
    p.parsed = true;
    return p;
}

// A prompt that gives these answers in turn, then cancels.
template <typename... Answers>
ScriptedPrompt Answering(const Answers&... answers) {
    ScriptedPrompt prompt;
    (prompt.answers.emplace_back(std::string(answers)), ...);
    return prompt;
}

// Loads "<address>#.privrsa" (answering the prompt with passphrase, then
// cancelling) and "<address>#.pubrsa" from dir into the keychain.
inline void LoadPair(Keychain& chain, ScriptedPrompt& prompt, const std::string& dir, const std::string& address,
                     bool& privateLoaded, bool& publicLoaded) {
    chain.SetPassphrasePrompt(prompt.Bind());
    const std::string priv = address + "#.privrsa";
    const std::string pub = address + "#.pubrsa";
    privateLoaded = chain.LoadKeyFile(priv, dir + "/" + priv);
    publicLoaded = chain.LoadKeyFile(pub, dir + "/" + pub);
}

}  // namespace kalmo::test
