/*
 * Generates an RSA key pair and writes it as a public and a private key file. GenerateKeyPair
 * first runs every check (address, owner, bits, passphrase, absent files), then builds both file
 * texts in memory, and only then creates the files. The private block is sealed under PBES2 with
 * an iteration count from CalibratePbkdf2Iterations unless the options fix one. Files are created
 * with O_EXCL, written, fsynced and closed, and any failure after creation unlinks both paths.
 */
#include "keys/KeyGen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "keys/KeyFile.h"
#include "keys/KeyFileDirectory.h"
#include "keys/PublicKey.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

// "owner: " is 7 bytes and the LF is 1, so an owner of kMaxOwnerBytes exactly fills a header line.
static_assert(kMaxOwnerBytes + 8 == kMaxHeaderLineBytes, "\"owner: \" + owner + LF fills a header line");
constexpr int kSaltBytes = 16;
// A cap against a wild calibration (a clock jump): an unlock of minutes is
// as useless as a weak one.
constexpr unsigned kMaxPbkdf2Iterations = 100000000;
// The calibrated count is rounded up to a multiple of this.
constexpr unsigned kIterationStep = 10000;

// Deleters so that each OpenSSL object is freed on every early return.
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
};
struct AlgorFree {
    void operator()(X509_ALGOR* p) const noexcept { X509_ALGOR_free(p); }
};
struct SigFree {
    void operator()(X509_SIG* p) const noexcept { X509_SIG_free(p); }
};
struct P8InfoFree {
    void operator()(PKCS8_PRIV_KEY_INFO* p) const noexcept { PKCS8_PRIV_KEY_INFO_free(p); }
};

// The owner written is the one checked: blanks and tabs trimmed, or the address when nothing is
// left.
std::string OwnerOf(const KeyGenOptions& options) {
    const std::string owner(TrimBlanksAndTabs(options.owner));
    return owner.empty() ? options.address : owner;
}

// Null on any OpenSSL failure; the public exponent is left to the library's default.
EvpPkeyPtr GenerateRsa(int bits) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &key) != 1) return nullptr;
    return EvpPkeyPtr(key);
}

// The PKCS #8 EncryptedPrivateKeyInfo in PEM. Built by hand rather than by
// the encoder because the encoder fixes its own (low) iteration count.
bool EncodePrivate(EVP_PKEY* key, const std::string& passphrase, unsigned iterations, std::string& out) {
    // The PBE setup takes an int, so a count above INT_MAX is refused rather than narrowed.
    if (iterations > static_cast<unsigned>(std::numeric_limits<int>::max())) return false;
    // The null salt and IV arguments let OpenSSL draw a random salt of kSaltBytes and a random IV.
    std::unique_ptr<X509_ALGOR, AlgorFree> pbe(PKCS5_pbe2_set_iv_ex(
        EVP_aes_256_cbc(), static_cast<int>(iterations), nullptr, kSaltBytes, nullptr, NID_hmacWithSHA256, nullptr));
    if (!pbe) return false;
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8InfoFree> info(EVP_PKEY2PKCS8(key));
    if (!info) return false;
    // On success the X509_SIG takes the algorithm over.
    std::unique_ptr<X509_SIG, SigFree> sealed(
        PKCS8_set0_pbe(passphrase.data(), static_cast<int>(passphrase.size()), info.get(), pbe.get()));
    if (!sealed) return false;
    // Released only now: had sealing failed, the unique_ptr still owned the algorithm and freed
    // it.
    pbe.release();
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PKCS8(bio.get(), sealed.get()) != 1) return false;
    char* data = nullptr;
    // The data points into the BIO's memory, so it is copied before bio frees it.
    const long len = BIO_get_mem_data(bio.get(), &data);
    if (len <= 0 || data == nullptr) return false;
    out.assign(data, static_cast<std::size_t>(len));
    return true;
}

// fsync makes the text reach the disk before the write counts as done; the detailed errno is
// dropped.
bool WriteSynced(int fd, std::string_view text) {
    int error = 0;
    return WriteAll(fd, text, error) && ::fsync(fd) == 0;
}

// Opens a new file only: O_EXCL makes creation and the existence test one
// step, so a file that appears meanwhile is never truncated.
int CreateExclusive(const std::string& path, mode_t mode, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        // An existing file gives kKeyFileExists with the path only; any other errno adds its
        // strerror text, e.g. "Cannot write key file: /k/a#.privrsa (Permission denied)".
        error = std::string(errno == EEXIST ? kKeyFileExists : kKeyWriteFailed) + ": " + path +
                (errno == EEXIST ? "" : std::string(" (") + std::strerror(errno) + ")");
        return -1;
    }
    // umask may only have narrowed the mode; make the private file's exact.
    ::fchmod(fd, mode);
    return fd;
}

// lstat, so a dangling symbolic link also counts as existing.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string KeyFilePath(const std::string& dir, const std::string& address, bool isPrivate) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + address + (isPrivate ? kPrivateKeySuffix : kPublicKeySuffix);
}

// Checked in order: empty, then too long or holding a NUL, then length, so 11 bytes are Short and
// 12 are Fine.
PassphraseStrength JudgeNewPassphrase(std::string_view passphrase) {
    if (passphrase.empty()) return PassphraseStrength::Empty;
    if (passphrase.size() > kMaxPassphraseBytes || passphrase.find('\0') != std::string_view::npos)
        return PassphraseStrength::TooLong;
    return passphrase.size() < kShortPassphraseBytes ? PassphraseStrength::Short : PassphraseStrength::Fine;
}

// The first failed check sets error and returns; a Short passphrase leaves error empty and passes.
bool CheckKeyGenOptions(const KeyGenOptions& options, bool checkPassphrase, std::string& error) {
    error = KeyAddressProblem(options.address);
    if (!error.empty()) return false;
    const std::string owner = OwnerOf(options);
    if (const OwnerFault fault = CheckOwnerName(owner); fault != OwnerFault::None) {
        error = std::string(kBadOwner) + ": it " + OwnerFaultText(fault);
        return false;
    }
    if (options.bits < kMinKeyBits || options.bits > kMaxKeyBits) {
        error = kBadKeyBits;
        return false;
    }
    if (checkPassphrase) {
        const PassphraseStrength strength = JudgeNewPassphrase(options.passphrase);
        if (strength == PassphraseStrength::Empty) error = kEmptyPassphrase;
        if (strength == PassphraseStrength::TooLong) error = kBadPassphrase;
    }
    return error.empty();
}

// The private file is checked before the public one, and the first file found is the one named in
// the error.
bool CheckKeyFilesAbsent(const KeyGenOptions& options, std::string& error) {
    for (const bool isPrivate : {true, false}) {
        const std::string path = KeyFilePath(options.keyDir, options.address, isPrivate);
        if (PathExists(path)) {
            error = std::string(kKeyFileExists) + ": " + path;
            return false;
        }
        // A file for the address in other letter case would make both unusable.
        const std::vector<KeyFileEntry> others = KeyFilesFor(options.keyDir, options.address, isPrivate);
        if (!others.empty()) {
            error = std::string(kKeyFileExists) + ": " + others.front().path;
            return false;
        }
    }
    return true;
}

// Times a 20,000-iteration probe and scales it linearly to the wanted seconds.
unsigned CalibratePbkdf2Iterations(double seconds) {
    constexpr int kProbe = 20000;
    static const char probePass[] = "calibration";
    unsigned char salt[kSaltBytes] = {};
    unsigned char out[32];
    // The fastest of a few probes: other load on the machine only ever makes
    // a probe slower, and an attacker's machine is not loaded by it.
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (PKCS5_PBKDF2_HMAC(probePass, sizeof probePass - 1, salt, sizeof salt, kProbe, EVP_sha256(), sizeof out,
                              out) != 1)
            return kMinPbkdf2Iterations;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i == 0 || t < best) best = t;
    }
    // A probe too fast for the clock to measure gives no rate, so the minimum is used.
    if (best <= 0) return kMinPbkdf2Iterations;
    // With 0.25 s and a best probe of 0.004 s: 0.25 / 0.004 × 20,000 = 1,250,000, which is already
    // a multiple of 10,000; a 0.01 s probe gives 500,000, then raised to kMinPbkdf2Iterations.
    const double wanted = std::ceil(seconds / best * kProbe / kIterationStep) * kIterationStep;
    // Written as a negated test so that NaN and infinity also take the cap.
    if (!(wanted < kMaxPbkdf2Iterations)) return kMaxPbkdf2Iterations;
    return std::max(kMinPbkdf2Iterations, static_cast<unsigned>(wanted));
}

// Exceptions, such as allocation failures, are turned into kKeyGenFailed.
bool GenerateKeyPair(const KeyGenOptions& options, KeyGenResult& result, std::string& error) {
    try {
        // Cleared first, so a failed call never leaves fields from an earlier call.
        result = KeyGenResult{};
        if (!CheckKeyGenOptions(options, true, error) || !CheckKeyFilesAbsent(options, error)) return false;

        EvpPkeyPtr key = GenerateRsa(options.bits);
        if (!key) {
            error = kKeyGenFailed;
            return false;
        }
        const std::string keyid = KeyIdFor(key.get());
        const std::string owner = OwnerOf(options);
        const std::string publicText = PublicKeyFileText(keyid, owner, options.address, key.get());
        std::string privatePem;
        if (keyid.empty() || publicText.empty()) {
            error = kKeyEncodeFailed;
            return false;
        }
        // A nonzero count in the options takes the place of calibration.
        const unsigned iterations =
            options.pbkdf2Iterations != 0 ? options.pbkdf2Iterations : CalibratePbkdf2Iterations();
        if (!EncodePrivate(key.get(), options.passphrase, iterations, privatePem)) {
            error = kKeyEncodeFailed;
            return false;
        }

        const std::string privatePath = KeyFilePath(options.keyDir, options.address, true);
        const std::string publicPath = KeyFilePath(options.keyDir, options.address, false);

        // The private file first: a pair whose public half exists without
        // its private half would look like somebody else's key.
        const int privFd = CreateExclusive(privatePath, 0600, error);
        if (privFd < 0) return false;
        const int pubFd = CreateExclusive(publicPath, 0644, error);
        // The private file was created empty a moment ago, so it is removed rather than left
        // without its public half.
        if (pubFd < 0) {
            ::close(privFd);
            ::unlink(privatePath.c_str());
            return false;
        }
        const bool privOk = WriteSynced(privFd, KeyFileHeaderText(keyid, owner, options.address) + privatePem);
        const bool pubOk = WriteSynced(pubFd, publicText);
        // Both files are closed whatever the writes gave, since close can report a delayed write
        // error.
        const bool privClosed = ::close(privFd) == 0;
        const bool pubClosed = ::close(pubFd) == 0;
        if (!privOk || !pubOk || !privClosed || !pubClosed) {
            ::unlink(privatePath.c_str());
            ::unlink(publicPath.c_str());
            // Names the private path if the private write or close failed, else the public path.
            error = std::string(kKeyWriteFailed) + ": " + (privOk && privClosed ? publicPath : privatePath);
            return false;
        }
        result.keyid = keyid;
        result.publicPath = publicPath;
        result.privatePath = privatePath;
        result.pbkdf2Iterations = iterations;
        return true;
    } catch (...) {
        error = kKeyGenFailed;
        return false;
    }
}

}  // namespace kalmo
