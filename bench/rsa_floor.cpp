// rsa_floor: the least a whole process does for a short message with the
// libraries the message format needs. It starts with OpenSSL, libgcrypt and
// zlib linked and initialised, reads the PEM block of a key file the way the
// commands read it, makes one RSA-OAEP step (SHA-1, MGF1 SHA-1) and exits.
// bench/compare times it beside the commands on a 2 KiB text, as the floor a
// short message cannot go below.
//
//   rsa_floor wrap PUBFILE > WRAPPED    a 48-byte block to the public key
//   rsa_floor unwrap PRIVFILE < WRAPPED and back with the private key
//
// The private key file must be unencrypted. Exit status 0 when the step
// worked.
#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(std::FILE* f) {
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    return bytes;
}

// The key file's PEM block (the lines before it are the file's own header).
std::string PemOf(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t begin = text.find("-----BEGIN");
    return begin == std::string::npos ? std::string() : text.substr(begin);
}

EVP_PKEY* PublicKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    unsigned char* der = nullptr;
    long length = 0;
    char* label = nullptr;
    EVP_PKEY* key = nullptr;
    if (PEM_bytes_read_bio(&der, &length, &label, PEM_STRING_RSA_PUBLIC, bio, nullptr, nullptr) == 1) {
        const unsigned char* cursor = der;
        key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, length);
    }
    OPENSSL_free(der);
    OPENSSL_free(label);
    BIO_free(bio);
    return key;
}

EVP_PKEY* PrivateKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey_ex(bio, nullptr, nullptr, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

bool Oaep(EVP_PKEY* key, bool wrap, const std::string& in, std::string& out) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = ctx != nullptr && (wrap ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx)) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
              EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) > 0;
    out.assign(static_cast<std::size_t>(EVP_PKEY_get_size(key)), '\0');
    std::size_t n = out.size();
    const auto* from = reinterpret_cast<const unsigned char*>(in.data());
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    ok = ok &&
         (wrap ? EVP_PKEY_encrypt(ctx, to, &n, from, in.size()) : EVP_PKEY_decrypt(ctx, to, &n, from, in.size())) > 0;
    out.resize(ok ? n : 0);
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "wrap") != 0 && std::strcmp(argv[1], "unwrap") != 0)) {
        std::fputs("usage: rsa_floor wrap PUBFILE > WRAPPED | unwrap PRIVFILE < WRAPPED\n", stderr);
        return 2;
    }
    // The libraries a message needs, started as the commands start them.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    if (zlibVersion()[0] != ZLIB_VERSION[0]) return 1;

    const bool wrap = std::strcmp(argv[1], "wrap") == 0;
    const std::string pem = PemOf(argv[2]);
    EVP_PKEY* key = wrap ? PublicKey(pem) : PrivateKey(pem);
    if (key == nullptr) return 1;
    const std::string in = wrap ? std::string(48, '\x5a') : ReadAll(stdin);
    std::string out;
    const bool ok = Oaep(key, wrap, in, out);
    EVP_PKEY_free(key);
    if (!ok || (!wrap && out.size() != 48)) return 1;
    if (wrap) std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
