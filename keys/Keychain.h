// The keychain: every RSA key the program has loaded, with the owner data of
// its key file, and the lookups by address that the cipher engine makes.
//
// Key files are named "<address>#.pubrsa" or "<address>#.privrsa" and begin
// with three header lines ("keyid:", "owner:", "email:") followed by a PEM
// block. Private keys are unlocked through PromptPassphrase, one call per
// attempt, until a passphrase works or the user cancels: at once when the
// file is loaded, or, for a file added as locked, only when a message names
// its address (UnlockPrivateKey), so that no passphrase is asked for a key
// the message is not for. LockPrivateKeys turns every unlocked private key
// back into a locked file, to be asked for again when needed.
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
    // A private key's file, bare name and path, so that locking it again
    // keeps the file to be unlocked later.
    std::string fileName;
    std::string filePath;
};

// A private key that stayed locked when it was asked for, as the prompt named
// it; or, in LockedKeys, one kept locked (keyText empty until it was asked for).
struct LockedKey {
    std::string address;  // from the file name
    std::string keyText;  // owner " <" address ">"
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

    // Keeps the private key file at path (bare name `name`) to be read when
    // a message names its address; nothing is read now. False when the name
    // does not follow the rule.
    [[nodiscard]] bool AddLockedKeyFile(std::string name, std::string path);

    // The private key for address (ASCII case-insensitive): one unlocked
    // already, else the first locked file for it, read now through the
    // passphrase prompt. Null when there is none or it stays locked; a file
    // is asked for once, and one that stayed locked is named by every later
    // call for its address in TakeNamedLocked.
    const KeyRecord* UnlockPrivateKey(const std::string& address);

    // The locked keys that UnlockPrivateKey was asked for and could not give
    // since the last call, each once, in the order asked; empties the list.
    std::vector<LockedKey> TakeNamedLocked();

    // Every private key file kept locked, in the order kept: none of them
    // unlocked so far, and none gone unreadable since it was asked for.
    std::vector<LockedKey> LockedKeys() const;

    // Each locked file may be asked for once more (UnlockPrivateKey): the
    // user has made a new request, such as another message to read.
    void AskAgain();

    // Returns every unlocked private key to a locked file, to be asked for
    // again when needed, and frees its key (the library clears private
    // numbers as it frees them). Pointers the lookups gave before are void
    // afterwards. The number of keys locked.
    std::size_t LockPrivateKeys();

    // True while at least one private key is unlocked.
    bool HoldsUnlockedPrivateKey() const;

    // Drops every record of the kind for the address (ASCII case-insensitive),
    // and for a private one every locked file for it, so that a key file written since can be loaded in its place.
    // Pointers the lookups gave before are void afterwards.
    void Forget(const std::string& address, bool isPrivate);

    // In load order.
    const std::vector<KeyRecord>& Records() const { return records; }

private:
    struct LockedFile {
        std::string name;
        std::string path;
        std::string address;
        std::string keyText;  // once asked for: as the prompt named it
        bool asked = false;
    };

    std::vector<KeyRecord> records;
    std::vector<LockedFile> lockedFiles;
    std::vector<LockedKey> namedLocked;
    std::string lastKeyText;  // the key LoadKeyFile asked for last
    PassphraseRetryPrompt promptPassphrase;
};

inline constexpr const char* kUnableToAccessKeyFile = "Unable to access key file";

}  // namespace kalmo
