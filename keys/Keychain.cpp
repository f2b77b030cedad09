#include "keys/Keychain.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "keys/KeyAddress.h"
#include "platform/Alert.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

constexpr std::string_view kPrivateSuffix = "#.privrsa";
constexpr std::string_view kPublicSuffix = "#.pubrsa";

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

        KeyFileBytes file;
        KeyFileHeader header;
        if (!ReadKeyFileFor(path, record.address, file, header)) return false;
        const std::string_view bytes = file.View();
        record.keyid = std::move(header.keyid);
        record.owner = std::move(header.owner);
        const std::size_t keyStart = header.keyStart;

        if (!record.isPrivate) {
            record.key = ReadRsaPublicKeyBlock(bytes.substr(keyStart));
        } else {
            const std::string keyText = record.owner + " <" + record.address + ">";
            lastKeyText = keyText;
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
                const PrivateRead result = ReadRsaPrivateKeyBlock(pem, *answer, record.key);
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
        if (record.isPrivate) {
            record.fileName = std::move(name);
            record.filePath = std::move(path);
        }
        records.push_back(std::move(record));
        return true;
    } catch (...) {
        return false;
    }
}

const KeyRecord* Keychain::FindPublicKey(std::string address) const { return FindRecord(records, address, false); }

const KeyRecord* Keychain::FindDomainKey(std::string address) const {
    // A domain key serves addresses of the rule only: nothing else can be
    // told to the user, or named in a completion, as what it is.
    if (!IsKeyAddress(address)) return nullptr;
    const std::size_t at = address.find('@');
    if (at == std::string::npos) return nullptr;
    return FindRecord(records, std::string_view(address).substr(at), false);
}

const KeyRecord* Keychain::FindPrivateKey(std::string address) const { return FindRecord(records, address, true); }

bool Keychain::AddLockedKeyFile(std::string name, std::string path) {
    LockedFile file;
    bool isPrivate = false;
    if (!ParseKeyFileName(name, file.address, isPrivate) || !isPrivate) return false;
    file.name = std::move(name);
    file.path = std::move(path);
    lockedFiles.push_back(std::move(file));
    return true;
}

const KeyRecord* Keychain::UnlockPrivateKey(const std::string& address) {
    if (const KeyRecord* record = FindPrivateKey(address)) return record;
    for (auto file = lockedFiles.begin(); file != lockedFiles.end(); ++file) {
        if (!EqualsAsciiNoCase(file->address, address)) continue;
        if (!file->asked) {
            file->asked = true;
            lastKeyText.clear();
            if (LoadKeyFile(file->name, file->path)) {
                lockedFiles.erase(file);
                return &records.back();
            }
            file->keyText = lastKeyText;
        }
        // A file that could not be read was never asked for: it is not locked.
        if (file->keyText.empty()) continue;
        const bool told = std::any_of(namedLocked.begin(), namedLocked.end(),
                                      [&](const LockedKey& k) { return k.keyText == file->keyText; });
        if (!told) namedLocked.push_back({file->address, file->keyText});
        return nullptr;
    }
    return nullptr;
}

std::vector<LockedKey> Keychain::TakeNamedLocked() { return std::exchange(namedLocked, {}); }

std::vector<LockedKey> Keychain::LockedKeys() const {
    std::vector<LockedKey> kept;
    for (const LockedFile& file : lockedFiles) {
        // One asked for that could not be read is no key, locked or not.
        if (file.asked && file.keyText.empty()) continue;
        kept.push_back({file.address, file.keyText});
    }
    return kept;
}

void Keychain::AskAgain() {
    for (LockedFile& file : lockedFiles) {
        file.asked = false;
        file.keyText.clear();
    }
}

std::size_t Keychain::LockPrivateKeys() {
    std::vector<LockedFile> locked;
    for (const KeyRecord& r : records) {
        if (!r.isPrivate || r.filePath.empty()) continue;
        LockedFile file;
        file.name = r.fileName;
        file.path = r.filePath;
        file.address = r.address;
        locked.push_back(std::move(file));
    }
    // Freeing a key clears its private numbers; a record without a file
    // cannot be asked for again and is dropped all the same.
    const std::size_t count = std::erase_if(records, [](const KeyRecord& r) { return r.isPrivate; });
    lockedFiles.insert(lockedFiles.begin(), std::make_move_iterator(locked.begin()),
                       std::make_move_iterator(locked.end()));
    return count;
}

bool Keychain::HoldsUnlockedPrivateKey() const {
    return std::any_of(records.begin(), records.end(), [](const KeyRecord& r) { return r.isPrivate; });
}

void Keychain::Forget(const std::string& address, bool isPrivate) {
    std::erase_if(
        records, [&](const KeyRecord& r) { return r.isPrivate == isPrivate && EqualsAsciiNoCase(r.address, address); });
    if (isPrivate)
        std::erase_if(lockedFiles, [&](const LockedFile& f) { return EqualsAsciiNoCase(f.address, address); });
}

}  // namespace kalmo
