#include "cipher/RecipientKeys.h"

#include <algorithm>
#include <unordered_set>

#include <openssl/evp.h>

#include "cipher/Preamble.h"
#include "keys/Keychain.h"

namespace kalmo {

std::vector<RecipientKey> ResolveRecipientKeys(const Keychain& keychain, RecipientList recipients) {
    std::vector<RecipientKey> keys;
    std::unordered_set<const KeyRecord*> taken;
    for (std::string address = recipients.First(); !address.empty(); address = recipients.Next()) {
        const KeyRecord* record = keychain.FindPublicKey(address);
        const bool own = record != nullptr;
        if (!own) record = keychain.FindDomainKey(address);
        if (record == nullptr || !taken.insert(record).second) continue;
        std::string entryName = own ? address : record->address;
        keys.push_back(RecipientKey{std::move(address), std::move(entryName), record, !own});
    }
    return keys;
}

std::string ServingDomainKey(const Keychain& keychain, const std::string& address) {
    if (keychain.FindPublicKey(address) != nullptr) return {};
    const KeyRecord* domain = keychain.FindDomainKey(address);
    return domain == nullptr ? std::string() : domain->address;
}

std::size_t PreambleBytes(const std::vector<RecipientKey>& keys) {
    std::size_t bytes = 1;  // the closing line feed
    for (const RecipientKey& key : keys) {
        const int modulus = EVP_PKEY_get_size(key.record->key.get());
        bytes += PreambleEntrySize(static_cast<std::size_t>(std::max(modulus, 0)), key.entryName);
    }
    return bytes;
}

}  // namespace kalmo
