/*
 * Resolves recipient addresses to the keychain records that carry a message, and sizes the
 * preamble those records produce. ServingKey is the single lookup rule: the address's own public
 * key first, then its domain key. The check, the resolver and ServingDomainKey all go through it,
 * so they agree on which key serves an address. ResolveRecipientKeys removes duplicates by record,
 * and PreambleBytes counts one entry per resolved key.
 */
#include "cipher/RecipientKeys.h"

#include <algorithm>
#include <unordered_set>

#include <openssl/evp.h>

#include "cipher/Preamble.h"
#include "keys/Keychain.h"

namespace kalmo {

const KeyRecord* ServingKey(const Keychain& keychain, const std::string& address, bool* viaDomainKey) {
    const KeyRecord* record = keychain.FindPublicKey(address);
    const bool own = record != nullptr;
    if (!own) record = keychain.FindDomainKey(address);
    // This is false when no key is found, so a caller can read the flag without first testing the
    // result for null.
    if (viaDomainKey != nullptr) *viaDomainKey = record != nullptr && !own;
    return record;
}

bool HasPublicKey(const Keychain& keychain) {
    const auto& records = keychain.Records();
    return std::any_of(records.begin(), records.end(), [](const KeyRecord& r) { return !r.isPrivate; });
}

RecipientCheck CheckRecipientKeys(const Keychain& keychain, const std::vector<std::string>& addresses) {
    // This test runs before any recipient is looked at, so a keychain without public keys reports
    // NoPublicKeys even for an empty list.
    if (!HasPublicKey(keychain)) return {RecipientGap::NoPublicKeys, {}};
    for (const std::string& address : addresses) {
        if (ServingKey(keychain, address) == nullptr) return {RecipientGap::NoKey, address};
    }
    return {};
}

std::vector<RecipientKey> ResolveRecipientKeys(const Keychain& keychain, RecipientList recipients) {
    std::vector<RecipientKey> keys;
    std::unordered_set<const KeyRecord*> taken;
    for (const std::string& address : recipients) {
        bool viaDomain = false;
        const KeyRecord* record = ServingKey(keychain, address, &viaDomain);
        if (record == nullptr || !taken.insert(record).second) continue;
        keys.push_back(RecipientKey{address, viaDomain ? record->address : address, record, viaDomain});
    }
    return keys;
}

std::string ServingDomainKey(const Keychain& keychain, const std::string& address) {
    bool viaDomain = false;
    const KeyRecord* record = ServingKey(keychain, address, &viaDomain);
    // viaDomain is true only when a record was found.
    return viaDomain ? record->address : std::string();
}

std::size_t PreambleBytes(const std::vector<RecipientKey>& keys) {
    std::size_t bytes = 1;  // the closing line feed
    for (const RecipientKey& key : keys) {
        // For an RSA key this is the modulus length in bytes, 256 for a 2048-bit key; a negative
        // result counts as 0.
        const int modulus = EVP_PKEY_get_size(key.record->key.get());
        bytes += PreambleEntrySize(static_cast<std::size_t>(std::max(modulus, 0)), key.entryName);
    }
    return bytes;
}

}  // namespace kalmo
