// Whom a message can go to, as both front ends offer it: the public keys
// here with what a person needs to tell them apart, and which of them is
// the user's own ("me"), so that a copy for oneself is added by the same
// rule in the window and on the command line.
//
// "Me" is a private key here, unlocked or kept locked, whose address also
// has a public key of its own here (a message is wrapped with public keys
// only). With one such key it is the one; with several, the one the user
// picked last (the caller remembers it), else the first in load order,
// marked ambiguous so that a caller that cannot ask may refuse.
//
// Pure lookups in a keychain the caller owns; nothing fails but an
// allocation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keys/PublicKey.h"

namespace kalmo {

class Keychain;

// The addresses of the user's own keys, in load order, each once (letter
// case aside).
std::vector<std::string> OwnAddresses(const Keychain& keychain);

struct SelfChoice {
    std::string address;     // empty: no key of one's own here
    bool ambiguous = false;  // several, and preferred named none of them
};
SelfChoice ChooseSelf(const std::vector<std::string>& own, std::string_view preferred);

// Whether address is one of own (letter case aside).
bool IsOwnAddress(const std::vector<std::string>& own, std::string_view address);

// True when every recipient is read with one of the user's own keys: nobody
// else will be able to read the message. False for an empty list.
bool OnlySelf(const Keychain& keychain, const std::vector<std::string>& recipients);

// One public key as a recipient list shows it.
struct RecipientCandidate {
    std::string address;
    std::string owner;
    int bits = 0;
    std::string fingerprint;  // KeyFingerprint's form
    // What keeps the key from carrying a message (None: it can): the checks
    // a message's wrapping makes of a key in the folder.
    RsaKeyFault fault = RsaKeyFault::None;
};

// Every public key of the keychain, in load order.
std::vector<RecipientCandidate> RecipientCandidates(const Keychain& keychain);

}  // namespace kalmo
