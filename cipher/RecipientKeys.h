// The keys a message is wrapped for: each recipient of a list resolved to the
// key that serves it (its own public key, else its domain's), and each key
// taken once however many recipients name it, so that the preamble holds one
// entry per key in the order of the list.
//
// Pure lookups in a keychain the caller owns and keeps unchanged while the
// result is in use (the records are pointed to, not copied); nothing here
// fails but an allocation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cipher/RecipientList.h"

namespace kalmo {

class Keychain;
struct KeyRecord;

struct RecipientKey {
    std::string recipient;      // the first recipient it serves, as the list gives it
    std::string entryName;      // the name its entry carries: recipient, or the domain key's own address
    const KeyRecord* record;    // in the keychain; never null
    bool viaDomainKey = false;  // the recipient has no key of its own: its domain's key serves it
};

// The key that serves address: its own public key, else the key of its
// domain ("@domain"); null when neither is here. viaDomainKey, when given,
// says whether the domain's key is the one.
const KeyRecord* ServingKey(const Keychain& keychain, const std::string& address, bool* viaDomainKey = nullptr);

// Whether the keychain holds any public key to encrypt to.
bool HasPublicKey(const Keychain& keychain);

// What keeps a message from reaching its recipients before any key is used:
// no public key at all, or none for one recipient (the first such one).
enum class RecipientGap { None, NoPublicKeys, NoKey };
struct RecipientCheck {
    RecipientGap gap = RecipientGap::None;
    std::string address;  // NoKey: the recipient without a key
};
RecipientCheck CheckRecipientKeys(const Keychain& keychain, const std::vector<std::string>& addresses);

// The address of the domain key ("@domain") that serves address, which has
// no public key of its own; empty when it has one, or when no key serves it.
// The window shows it beside the recipient ("via @domain"), the command line
// names it on standard error: whoever holds a domain key reads the message.
std::string ServingDomainKey(const Keychain& keychain, const std::string& address);

// In list order. A recipient without a key is left out, and so is every
// recipient after the first that the same key serves: an address given again
// in another letter case or form ("Name <address>"), or a second address of a
// domain served by its domain key.
std::vector<RecipientKey> ResolveRecipientKeys(const Keychain& keychain, RecipientList recipients);

// The bytes of the preamble an entry for each of these keys makes (the
// payload as long as the key's modulus), with its closing line feed.
std::size_t PreambleBytes(const std::vector<RecipientKey>& keys);

}  // namespace kalmo
