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
