// The keychain: every RSA key the program has loaded, with the owner data of
// its key file, and the lookups by address that the cipher engine makes.
//
// Key files are named "<address>#.pubrsa" or "<address>#.privrsa" and begin
// with three header lines ("keyid:", "owner:", "email:") followed by a PEM
// block. Private keys are unlocked through PromptPassphrase, one call per
// attempt, until a passphrase works or the user cancels.
//
// Used from one thread only; takes no lock.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keys/KeyFile.h"

namespace kalmo {

struct KeyRecord {
    EvpPkeyPtr key;       // an RSA key; never null in a record of the chain
    std::string owner;    // value of the "owner:" line
    std::string address;  // from the file name, spelled as it spells it
    std::string keyid;    // value of the "keyid:" line
    bool isPrivate = false;
};

class Keychain {
public:
    // Returns the passphrase the user confirmed, or nullopt when cancelled.
    // keyText is owner + " <" + address + ">".
    using PassphrasePrompt = std::function<std::optional<std::string>(const std::string& keyText)>;
    // The same, told whether this is a second or later attempt for the key
    // because the passphrase given just before was wrong.
    using PassphraseRetryPrompt = std::function<std::optional<std::string>(const std::string& keyText, bool retry)>;

    // Prepares the cryptography library (once per process) and OpenSSL's
    // locked secure heap for private key material.
    Keychain();
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The passphrase operation; without one, every private key is cancelled.
    void SetPassphrasePrompt(PassphrasePrompt prompt);
    void SetPassphrasePrompt(PassphraseRetryPrompt prompt);

    // True when name is "<address>#.privrsa" or "<address>#.pubrsa" (the
    // suffix exactly so, and only at the end); sets address and isPrivate.
    // Anything up to the last "/" of name is ignored.
    [[nodiscard]] static bool ParseKeyFileName(std::string name, std::string& address, bool& isPrivate);

    // Reads the key file at path (whose bare name is name) and appends its
    // key to records. False when the file is refused or the user cancelled;
    // the only message on this road is "Unable to access key file", through
    // ShowAlert, when the file cannot be opened again after a wrong passphrase.
    // Only regular files of at most 1 MiB are read. A private key file is
    // asked for once more only when its block is encrypted and did not open;
    // a block no passphrase can help (unreadable without one, or not RSA)
    // is refused after the first prompt. The empty passphrase never opens an
    // encrypted block.
    [[nodiscard]] bool LoadKeyFile(std::string name, std::string path);

    // First record of the kind for the address (ASCII case-insensitive), or
    // null. FindDomainKey looks for the public key "@domain" of the address,
    // which must follow the address rule (KeyAddress.h).
    const KeyRecord* FindPublicKey(std::string address) const;
    const KeyRecord* FindDomainKey(std::string address) const;
    const KeyRecord* FindPrivateKey(std::string address) const;

    // Drops every record of the kind for the address (ASCII case-insensitive),
    // so that a key file written since can be loaded in its place. Pointers
    // the lookups gave before are void afterwards.
    void Forget(const std::string& address, bool isPrivate);

    // In load order.
    const std::vector<KeyRecord>& Records() const { return records; }

private:
    std::vector<KeyRecord> records;
    PassphraseRetryPrompt promptPassphrase;
};

inline constexpr const char* kUnableToAccessKeyFile = "Unable to access key file";

}  // namespace kalmo
