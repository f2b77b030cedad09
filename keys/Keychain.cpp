#include "keys/Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "keys/AsciiText.h"
#include "platform/Alert.h"
#include "platform/Platform.h"

namespace kalmo {

void EvpPkeyDeleter::operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }

namespace {

constexpr std::string_view kPrivateSuffix = "#.privrsa";
constexpr std::string_view kPublicSuffix = "#.pubrsa";
constexpr std::string_view kKeyIdPrefix = "keyid:";
constexpr std::string_view kOwnerPrefix = "owner:";
constexpr std::string_view kEmailPrefix = "email:";
constexpr std::string_view kTrimmed = " \t\r\n\v\f";

// A header line is read like fgets into a 260-byte buffer: at most 259 bytes,
// ending after the first LF.
constexpr std::size_t kLineBufferSize = 260;

// Real key files are a few kilobytes; the cap keeps a stray huge file named
// like a key from being pulled into locked memory.
constexpr std::size_t kMaxKeyFileSize = std::size_t{1} << 20;

// OpenSSL's locked heap, where the private numbers of decoded keys live.
constexpr std::size_t kSecureHeapSize = std::size_t{1} << 20;
constexpr std::size_t kSecureHeapMinimum = 32;

// ----------------------------------------------------------------------------
// Library set-up

void* PlainMalloc(std::size_t n, const char*, int) { return std::malloc(n); }
void* PlainRealloc(void* p, std::size_t n, const char*, int) { return std::realloc(p, n); }
void PlainFree(void* p, const char*, int) { std::free(p); }

void PrepareLibrary() noexcept {
    static const bool prepared = [] {
        // Must be the first call into OpenSSL: it refuses a new allocator
        // once it has allocated. Another part of the process may have got
        // there first; the library then keeps its own, equally usable, heap.
        (void)CRYPTO_set_mem_functions(PlainMalloc, PlainRealloc, PlainFree);
        // The library itself; the cipher and digest name tables a DEK-Info
        // header is looked up in load on their first use, and the error
        // texts are never shown, so neither is loaded here: a run that only
        // encrypts a short message would spend a third of its time on them.
        (void)OPENSSL_init_crypto(0, nullptr);
        // The library's random generator (OAEP seeds, RSA blinding, key
        // generation) as the SHA-256 hash DRBG rather than the AES counter
        // DRBG: equally sound, and setting it up does not pull in the whole
        // cipher table, which was the largest single cost of a short run.
        // Refused, harmlessly, when the generator is already running.
        ERR_set_mark();
        (void)RAND_set_DRBG_type(nullptr, "HASH-DRBG", nullptr, nullptr, "SHA256");
        ERR_pop_to_mark();
        // A heap that cannot be locked (RLIMIT_MEMLOCK) or made at all is no
        // error: keys then live in the ordinary heap.
        ERR_set_mark();
        if (CRYPTO_secure_malloc_initialized() == 0) {
            (void)CRYPTO_secure_malloc_init(kSecureHeapSize, kSecureHeapMinimum);
        }
        ERR_pop_to_mark();
        return true;
    }();
    (void)prepared;
}

// ----------------------------------------------------------------------------
// The bytes of one key file, held in pages of their own so that locking and
// unlocking them touches nothing else; wiped before they are given back.

class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { Release(); }

    // Reads the whole regular file at path. False when it cannot be opened,
    // is not a regular file, or is larger than kMaxKeyFileSize.
    [[nodiscard]] bool Read(const std::string& path) {
        Release();
        // O_NONBLOCK: a pipe named like a key file must not hang the load.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        const bool ok = ReadOpen(fd);
        ::close(fd);
        if (!ok) Release();
        return ok;
    }

    std::string_view View() const { return {buffer, size}; }

private:
    bool ReadOpen(int fd) {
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

    void Release() noexcept {
        if (buffer != nullptr) {
            SecureWipe(buffer, capacity);
            if (locked) UnlockMemory(buffer, capacity);
            std::free(buffer);
        }
        buffer = nullptr;
        capacity = size = 0;
        locked = false;
    }

    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool locked = false;
};

// ----------------------------------------------------------------------------
// Header lines

// The next line as fgets would give it; false at the end of the data.
bool NextLine(std::string_view data, std::size_t& pos, std::string_view& line) {
    if (pos >= data.size()) return false;
    const std::size_t limit = std::min(data.size() - pos, kLineBufferSize - 1);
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

struct BioDeleter {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

BioPtr MemoryBio(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Never lets OpenSSL fall back to asking on the terminal.
int NoPassphrase(char*, int, int, void*) { return -1; }

struct PassphraseSource {
    const std::string* text = nullptr;
    bool asked = false;  // the block was encrypted, so the passphrase mattered
};

int GivePassphrase(char* buf, int size, int, void* u) {
    auto* source = static_cast<PassphraseSource*>(u);
    source->asked = true;
    // An empty answer opens no encrypted block, even one encrypted under
    // the empty text.
    if (source->text == nullptr || source->text->empty() || size <= 0) return -1;
    const std::size_t n = std::min(source->text->size(), static_cast<std::size_t>(size));
    std::memcpy(buf, source->text->data(), n);
    return static_cast<int>(n);
}

// Only the PKCS #1 "RSA PUBLIC KEY" block. The decoder framework would also
// take a SubjectPublicKeyInfo block, so the label is held to here and the DER
// read strictly as RSAPublicKey; blocks with other labels are skipped.
EvpPkeyPtr ReadPublicKey(std::string_view pem) {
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

enum class PrivateRead {
    Key,              // an RSA private key
    WrongPassphrase,  // an encrypted block that did not open: ask again
    Refused,          // no passphrase can help: no block, or not an RSA key
};

PrivateRead ReadPrivateKey(std::string_view pem, const std::string& passphrase, EvpPkeyPtr& key) {
    BioPtr bio = MemoryBio(pem);
    if (!bio) return PrivateRead::Refused;
    PassphraseSource source{&passphrase, false};
    EvpPkeyPtr decoded(PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, GivePassphrase, &source, nullptr, nullptr));
    if (!decoded) return source.asked ? PrivateRead::WrongPassphrase : PrivateRead::Refused;
    if (EVP_PKEY_is_a(decoded.get(), "RSA") != 1) return PrivateRead::Refused;
    key = std::move(decoded);
    return PrivateRead::Key;
}

// Drops what a refused key file left in OpenSSL's error queue, so that no
// later caller mistakes it for its own failure; older entries stay.
class ErrorQueueMark {
public:
    ErrorQueueMark() { ERR_set_mark(); }
    ~ErrorQueueMark() { ERR_pop_to_mark(); }
    ErrorQueueMark(const ErrorQueueMark&) = delete;
    ErrorQueueMark& operator=(const ErrorQueueMark&) = delete;
};

const KeyRecord* FindRecord(const std::vector<KeyRecord>& records, std::string_view address, bool isPrivate) {
    for (const KeyRecord& r : records) {
        if (r.isPrivate == isPrivate && EqualsAsciiNoCase(r.address, address)) return &r;
    }
    return nullptr;
}

}  // namespace

// ----------------------------------------------------------------------------
// Keychain

// Files are read as raw bytes already: Linux has no text mode to switch off.
Keychain::Keychain() { PrepareLibrary(); }

Keychain::~Keychain() = default;

void Keychain::SetPassphrasePrompt(PassphrasePrompt prompt) {
    if (!prompt) {
        promptPassphrase = nullptr;
        return;
    }
    promptPassphrase = [ask = std::move(prompt)](const std::string& keyText, bool) { return ask(keyText); };
}

void Keychain::SetPassphrasePrompt(PassphraseRetryPrompt prompt) { promptPassphrase = std::move(prompt); }

bool Keychain::ParseKeyFileName(std::string name, std::string& address, bool& isPrivate) {
    try {
        // The rule is about the bare name: a "#" or a suffix in a directory
        // name must not count.
        std::string_view bare(name);
        const std::size_t slash = bare.rfind('/');
        if (slash != std::string_view::npos) bare.remove_prefix(slash + 1);

        const std::size_t hash = bare.find('#');
        if (hash == std::string_view::npos) return false;
        isPrivate = false;
        const std::size_t p = bare.find(kPrivateSuffix);
        const std::size_t q = bare.find(kPublicSuffix);
        const bool endsPrivate = p != std::string_view::npos && p + kPrivateSuffix.size() == bare.size();
        const bool endsPublic = q != std::string_view::npos && q + kPublicSuffix.size() == bare.size();
        if (!endsPrivate && !endsPublic) return false;
        isPrivate = endsPrivate;
        address.assign(bare.substr(0, hash));
        return !address.empty();
    } catch (...) {
        return false;
    }
}

bool Keychain::LoadKeyFile(std::string name, std::string path) {
    ErrorQueueMark errorMark;
    try {
        KeyRecord record;
        if (!ParseKeyFileName(name, record.address, record.isPrivate)) return false;

        FileBytes file;
        if (!file.Read(path)) return false;
        const std::string_view bytes = file.View();
        std::size_t keyStart = 0;
        std::string email;
        if (!HeaderValue(bytes, keyStart, kKeyIdPrefix, record.keyid) ||
            !HeaderValue(bytes, keyStart, kOwnerPrefix, record.owner) ||
            !HeaderValue(bytes, keyStart, kEmailPrefix, email) || !EqualsAsciiNoCase(email, record.address)) {
            return false;
        }

        if (!record.isPrivate) {
            record.key = ReadPublicKey(bytes.substr(keyStart));
        } else {
            const std::string keyText = record.owner + " <" + record.address + ">";
            // The first attempt reads on after the header lines; every later
            // one reads the file again from its first byte, and the PEM
            // reader skips the header lines itself.
            std::string_view pem = bytes.substr(keyStart);
            for (bool retry = false;; retry = true) {
                std::optional<std::string> answer;
                try {
                    if (promptPassphrase) answer = promptPassphrase(keyText, retry);
                } catch (...) {
                    answer.reset();
                }
                if (!answer) break;
                const PrivateRead result = ReadPrivateKey(pem, *answer, record.key);
                SecureWipe(*answer);
                if (result != PrivateRead::WrongPassphrase) break;
                if (!file.Read(path)) {
                    ShowAlert(kUnableToAccessKeyFile);
                    break;
                }
                pem = file.View();
            }
        }
        if (!record.key) return false;
        records.push_back(std::move(record));
        return true;
    } catch (...) {
        return false;
    }
}

const KeyRecord* Keychain::FindPublicKey(std::string address) const { return FindRecord(records, address, false); }

const KeyRecord* Keychain::FindDomainKey(std::string address) const {
    const std::size_t at = address.find('@');
    if (at == std::string::npos) return nullptr;
    return FindRecord(records, std::string_view(address).substr(at), false);
}

const KeyRecord* Keychain::FindPrivateKey(std::string address) const { return FindRecord(records, address, true); }

}  // namespace kalmo
