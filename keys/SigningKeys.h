// The keys one signs with: one's private keys here, unlocked or kept locked.
// The signer of a message is one of them: the one named, or the only one.
#pragma once

#include <string>
#include <vector>

namespace kalmo {

class Keychain;
struct KeyRecord;

// Every address with a private key here, unlocked or kept locked, each once
// (ASCII case ignored), in the order loaded. A domain's key ("@domain") is
// no one's own: it reads for a whole domain and signs for no one.
std::vector<std::string> SigningKeyAddresses(const Keychain& keychain);

enum class SignerFault {
    None,
    NoOwnKey,      // no private key here at all
    SeveralOwn,    // none named, and more than one to choose from
    NotOwn,        // the named address has no private key here
    StayedLocked,  // its key stayed locked: the passphrase was not given or was wrong
};

struct SignerChoice {
    SignerFault fault = SignerFault::None;
    const KeyRecord* key = nullptr;   // the unlocked private key (None only)
    std::string address;              // the signer's address (None, StayedLocked)
    std::vector<std::string> choices; // SeveralOwn: the addresses to choose from
};

// The key that speaks for a signer here: its public key, else the private
// key for it (a message one signed oneself). Never a domain's key: a signer
// is one person. Null when neither is here.
const KeyRecord* SignerRecord(const Keychain& keychain, const std::string& address);

// The signer as people read it: "Owner <address>" for a key here that names
// its owner, else the address alone.
std::string SignerName(const Keychain& keychain, const std::string& address);

// The private key to sign with: the one for wanted, else the only one here.
// A locked key is unlocked now, through the keychain's passphrase prompt.
SignerChoice ChooseSigner(Keychain& keychain, const std::string& wanted);

}  // namespace kalmo
