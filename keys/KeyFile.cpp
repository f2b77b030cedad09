#include "keys/KeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "keys/PassphraseLimit.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"

namespace kalmo {

void EvpPkeyDeleter::operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
void BioDeleter::operator()(BIO* b) const noexcept { BIO_free(b); }

ErrorQueueMark::ErrorQueueMark() { ERR_set_mark(); }
ErrorQueueMark::~ErrorQueueMark() { ERR_pop_to_mark(); }

namespace {

constexpr std::string_view kKeyIdPrefix = "keyid:";
constexpr std::string_view kOwnerPrefix = "owner:";
constexpr std::string_view kEmailPrefix = "email:";
constexpr std::string_view kTrimmed = " \t\r\n\v\f";

// ----------------------------------------------------------------------------
// Header lines

// The next line as fgets would give it; false at the end of the data.
bool NextLine(std::string_view data, std::size_t& pos, std::string_view& line) {
    if (pos >= data.size()) return false;
    const std::size_t limit = std::min(data.size() - pos, kHeaderLineBufferSize - 1);
    std::size_t n = 0;
    while (n < limit) {
        if (data[pos + n++] == '\n') break;
    }
    line = data.substr(pos, n);
    pos += n;
    // The line is used as a C string from here on: a NUL byte ends it.
    line = line.substr(0, line.find('\0'));
    return true;
}

bool HeaderValue(std::string_view data, std::size_t& pos, std::string_view prefix, std::string& value) {
    std::string_view line;
    if (!NextLine(data, pos, line) || !line.starts_with(prefix)) return false;
    line.remove_prefix(prefix.size());
    const std::size_t first = line.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos) {
        value.clear();
        return true;
    }
    const std::size_t last = line.find_last_not_of(kTrimmed);
    value.assign(line.substr(first, last - first + 1));
    return true;
}

// ----------------------------------------------------------------------------
// Key blocks

BioPtr MemoryBio(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Never lets OpenSSL fall back to asking on the terminal.
int NoPassphrase(char*, int, int, void*) { return -1; }

struct GivenPassphrase {
    const std::string* text = nullptr;
    bool asked = false;  // the block was encrypted, so the passphrase mattered
};

int GivePassphrase(char* buf, int size, int, void* u) {
    auto* given = static_cast<GivenPassphrase*>(u);
    given->asked = true;
    // An empty answer opens no encrypted block, even one encrypted under
    // the empty text.
    if (given->text == nullptr || given->text->empty() || size <= 0) return -1;
    const std::size_t n = std::min(given->text->size(), static_cast<std::size_t>(size));
    std::memcpy(buf, given->text->data(), n);
    return static_cast<int>(n);
}

}  // namespace

// ----------------------------------------------------------------------------
// KeyFileBytes

bool KeyFileBytes::Read(const std::string& path) {
    Release();
    // O_NONBLOCK: a pipe named like a key file must not hang the load.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ReadOpen(fd);
    ::close(fd);
    if (!ok) Release();
    return ok;
}

bool KeyFileBytes::ReadOpen(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > kMaxKeyFileSize) return false;
    // One spare byte tells a file that grew past the cap since fstat.
    const std::size_t wanted = static_cast<std::size_t>(st.st_size) + 1;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    capacity = (wanted + page - 1) / page * page;
    buffer = static_cast<char*>(std::aligned_alloc(page, capacity));
    if (buffer == nullptr) return false;
    locked = LockMemory(buffer, capacity);
    while (size < capacity) {
        const ssize_t n = ::read(fd, buffer + size, capacity - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    return size <= kMaxKeyFileSize;
}

void KeyFileBytes::Release() noexcept {
    if (buffer != nullptr) {
        SecureWipe(buffer, capacity);
        if (locked) UnlockMemory(buffer, capacity);
        std::free(buffer);
    }
    buffer = nullptr;
    capacity = size = 0;
    locked = false;
}

// ----------------------------------------------------------------------------
// Header and blocks

std::string KeyFileHeaderText(const std::string& keyid, const std::string& owner, const std::string& email) {
    return std::string(kKeyIdPrefix) + " " + keyid + "\n" + std::string(kOwnerPrefix) + " " + owner + "\n" +
           std::string(kEmailPrefix) + " " + email + "\n";
}

bool ReadKeyFileHeader(std::string_view bytes, KeyFileHeader& header) {
    std::size_t pos = 0;
    if (!HeaderValue(bytes, pos, kKeyIdPrefix, header.keyid) || !HeaderValue(bytes, pos, kOwnerPrefix, header.owner) ||
        !HeaderValue(bytes, pos, kEmailPrefix, header.email)) {
        return false;
    }
    header.keyStart = pos;
    return true;
}

bool ReadKeyFileFor(const std::string& path, std::string_view address, KeyFileBytes& bytes, KeyFileHeader& header) {
    return bytes.Read(path) && ReadKeyFileHeader(bytes.View(), header) && EqualsAsciiNoCase(header.email, address);
}

// Only the PKCS #1 "RSA PUBLIC KEY" block. The decoder framework would also
// take a SubjectPublicKeyInfo block, so the label is held to here and the DER
// read strictly as RSAPublicKey; blocks with other labels are skipped.
EvpPkeyPtr ReadRsaPublicKeyBlock(std::string_view pem) {
    BioPtr bio = MemoryBio(pem);
    if (!bio) return nullptr;
    unsigned char* der = nullptr;
    long derLength = 0;
    char* label = nullptr;
    if (PEM_bytes_read_bio(&der, &derLength, &label, PEM_STRING_RSA_PUBLIC, bio.get(), NoPassphrase, nullptr) != 1) {
        return nullptr;
    }
    const unsigned char* cursor = der;
    EvpPkeyPtr key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, derLength));
    const bool whole = cursor == der + derLength;
    OPENSSL_free(der);
    OPENSSL_free(label);
    if (!key || !whole || EVP_PKEY_is_a(key.get(), "RSA") != 1) return nullptr;
    return key;
}

namespace {

// OpenSSL's PEM reader hands its passphrase callback a buffer of
// PEM_BUFSIZE (1024) bytes, so a longer passphrase reaches it cut short,
// while keygen seals a key under every byte of one (up to
// kMaxPassphraseBytes). Such a PKCS #8 block is opened here with the whole
// passphrase; null when that does not open it.
EvpPkeyPtr ReadUnderLongPassphrase(std::string_view pem, const std::string& passphrase) {
    BioPtr bio = MemoryBio(pem);
    if (!bio) return nullptr;
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sealed(
        PEM_read_bio_PKCS8(bio.get(), nullptr, NoPassphrase, nullptr), X509_SIG_free);
    if (!sealed) return nullptr;
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
        PKCS8_decrypt(sealed.get(), passphrase.data(), static_cast<int>(passphrase.size())), PKCS8_PRIV_KEY_INFO_free);
    return EvpPkeyPtr(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
}

}  // namespace

PrivateRead ReadRsaPrivateKeyBlock(std::string_view pem, const std::string& passphrase, EvpPkeyPtr& key) {
    if (passphrase.size() > PEM_BUFSIZE && passphrase.size() <= kMaxPassphraseBytes) {
        EvpPkeyPtr whole = ReadUnderLongPassphrase(pem, passphrase);
        if (whole && EVP_PKEY_is_a(whole.get(), "RSA") == 1) {
            key = std::move(whole);
            return PrivateRead::Key;
        }
        // Else the block may have been sealed under the first 1024 bytes,
        // as OpenSSL's own tools do: the reader below tries that.
    }
    BioPtr bio = MemoryBio(pem);
    if (!bio) return PrivateRead::Refused;
    GivenPassphrase given{&passphrase, false};
    EvpPkeyPtr decoded(PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, GivePassphrase, &given, nullptr, nullptr));
    if (!decoded) return given.asked ? PrivateRead::WrongPassphrase : PrivateRead::Refused;
    if (EVP_PKEY_is_a(decoded.get(), "RSA") != 1) return PrivateRead::Refused;
    key = std::move(decoded);
    return PrivateRead::Key;
}

}  // namespace kalmo
