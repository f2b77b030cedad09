/*
 * Decides which keychain addresses belong to the user and which public keys can be offered as
 * recipients. OwnAddresses collects the addresses of private and locked keys that also have a
 * public key, each once regardless of ASCII case. ChooseSelf picks one address from that list, and
 * OnlySelf compares the key serving each recipient against it through ServingKey.
 * RecipientCandidates describes each public key, together with the fault that would keep it from
 * carrying a message.
 */
#include "cipher/RecipientChoice.h"

#include "cipher/RecipientKeys.h"
#include "keys/Keychain.h"
#include "platform/AsciiText.h"

namespace kalmo {

namespace {

void AddOnce(std::vector<std::string>& own, const Keychain& keychain, const std::string& address) {
    // An address is skipped when it is already listed in any letter case, or when it has no public
    // key, because a message is wrapped with public keys only; the spelling seen first is the one
    // kept.
    if (IsOwnAddress(own, address) || keychain.FindPublicKey(address) == nullptr) return;
    own.push_back(address);
}

}  // namespace

bool IsOwnAddress(const std::vector<std::string>& own, std::string_view address) {
    for (const std::string& known : own)
        if (EqualsAsciiNoCase(known, address)) return true;
    return false;
}

std::vector<std::string> OwnAddresses(const Keychain& keychain) {
    std::vector<std::string> own;
    for (const KeyRecord& record : keychain.Records())
        if (record.isPrivate) AddOnce(own, keychain, record.address);
    // Locked keys are taken after the private records, so an address found in both lists keeps its
    // place from the records.
    for (const LockedKey& locked : keychain.LockedKeys()) AddOnce(own, keychain, locked.address);
    return own;
}

SelfChoice ChooseSelf(const std::vector<std::string>& own, std::string_view preferred) {
    SelfChoice choice;
    if (own.empty()) return choice;
    for (const std::string& address : own) {
        // An empty preferred never matches. With own {a, b}, preferred "B" gives b and is not
        // ambiguous, while preferred "" gives a, marked ambiguous.
        if (!preferred.empty() && EqualsAsciiNoCase(address, preferred)) {
            choice.address = address;
            return choice;
        }
    }
    choice.address = own.front();
    // With a single own address the choice is never ambiguous, even when preferred names some
    // other address.
    choice.ambiguous = own.size() > 1;
    return choice;
}

bool OnlySelf(const Keychain& keychain, const std::vector<std::string>& recipients) {
    if (recipients.empty()) return false;
    const std::vector<std::string> own = OwnAddresses(keychain);
    for (const std::string& recipient : recipients) {
        // A domain key is nobody's own: whoever holds it reads the message.
        const KeyRecord* serving = ServingKey(keychain, recipient);
        // The check uses the serving key's address rather than the recipient's, and a recipient
        // with no serving key at all also makes the result false.
        if (serving == nullptr || !IsOwnAddress(own, serving->address)) return false;
    }
    return true;
}

std::vector<RecipientCandidate> RecipientCandidates(const Keychain& keychain) {
    std::vector<RecipientCandidate> candidates;
    for (const KeyRecord& record : keychain.Records()) {
        if (record.isPrivate) continue;
        RecipientCandidate candidate;
        candidate.address = record.address;
        candidate.owner = record.owner;
        candidate.bits = KeyBits(record.key.get());
        candidate.fingerprint = KeyFingerprint(record.key.get());
        candidate.fault = CheckRsaPublicKey(record.key.get(), RsaCheckAt::Load);
        // A key that passes the load check but that JudgeKey rates Unusable is reported as
        // TooSmall; when the load check finds a fault, that fault is the one shown.
        if (candidate.fault == RsaKeyFault::None && JudgeKey(record.key.get()) == KeyFitness::Unusable)
            candidate.fault = RsaKeyFault::TooSmall;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

}  // namespace kalmo
