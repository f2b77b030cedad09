/*
 * Collects the addresses of one's own private keys from a keychain, both the loaded records and
 * the locked ones, and picks the signer among them. Domain keys are left out everywhere, and
 * addresses are compared with ASCII case ignored. ChooseSigner builds on SigningKeyAddresses and
 * then asks the keychain to unlock the chosen key. SignerRecord and SignerName find the key that
 * speaks for a signer, preferring a public key, and turn it into a name people can read.
 */
#include "keys/SigningKeys.h"

#include <algorithm>

#include "keys/KeyAddress.h"
#include "keys/Keychain.h"
#include "platform/AsciiText.h"

namespace kalmo {

namespace {

void AddOnce(std::vector<std::string>& addresses, const std::string& address) {
    const bool known = std::any_of(addresses.begin(), addresses.end(),
                                   [&address](const std::string& a) { return EqualsAsciiNoCase(a, address); });
    if (!known) addresses.push_back(address);
}

}  // namespace

std::vector<std::string> SigningKeyAddresses(const Keychain& keychain) {
    std::vector<std::string> addresses;
    for (const KeyRecord& record : keychain.Records()) {
        // Loaded private records are gathered before locked keys, so an address that has both
        // appears where its loaded record stands.
        if (record.isPrivate && !IsDomainKeyAddress(record.address)) AddOnce(addresses, record.address);
    }
    for (const LockedKey& locked : keychain.LockedKeys()) {
        if (!IsDomainKeyAddress(locked.address)) AddOnce(addresses, locked.address);
    }
    return addresses;
}

const KeyRecord* SignerRecord(const Keychain& keychain, const std::string& address) {
    if (IsDomainKeyAddress(address)) return nullptr;
    if (const KeyRecord* record = keychain.FindPublicKey(address)) return record;
    return keychain.FindPrivateKey(address);
}

std::string SignerName(const Keychain& keychain, const std::string& address) {
    const KeyRecord* record = SignerRecord(keychain, address);
    // An owner equal to the address is not repeated, so the result is "a@b" rather than "a@b
    // <a@b>".
    if (record == nullptr || record->owner.empty() || record->owner == address) return address;
    return record->owner + " <" + address + ">";
}

SignerChoice ChooseSigner(Keychain& keychain, const std::string& wanted) {
    SignerChoice choice;
    const std::vector<std::string> own = SigningKeyAddresses(keychain);
    if (wanted.empty()) {
        if (own.empty()) return {SignerFault::NoOwnKey, nullptr, {}, {}};
        if (own.size() > 1) return {SignerFault::SeveralOwn, nullptr, {}, own};
        choice.address = own.front();
    } else {
        const auto found = std::find_if(own.begin(), own.end(),
                                        [&wanted](const std::string& a) { return EqualsAsciiNoCase(a, wanted); });
        if (found == own.end()) return {SignerFault::NotOwn, nullptr, wanted, {}};
        choice.address = *found;
    }
    // UnlockPrivateKey may prompt for the passphrase. A null result means the key stayed locked;
    // the address is still returned so the caller can name it.
    choice.key = keychain.UnlockPrivateKey(choice.address);
    if (choice.key == nullptr) choice.fault = SignerFault::StayedLocked;
    return choice;
}

}  // namespace kalmo
