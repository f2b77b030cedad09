// The key folder as a list of its key files, read without asking for any
// passphrase, for `kalmo keys`; and the check that unlocks one private key
// to tell whether its passphrase is known.
//
// A private key file is listed from its header lines and the form of its
// block: a block that is not encrypted gives its size and fingerprint at
// once, an encrypted one is listed as locked until it is unlocked. Files a
// load would refuse whatever the passphrase (header lines, a key that is not
// RSA, a damaged block) are left out, as a load leaves them out. Used from
// one thread at a time; nothing throws but by allocation.
#pragma once

#include <string>
#include <vector>

#include "keys/KeyFileDirectory.h"
#include "keys/Keychain.h"

namespace kalmo {

struct ListedKey {
    KeyFileEntry file;
    std::string owner;
    std::string keyid;
    bool locked = false;      // private, encrypted, not unlocked: bits and fingerprint unknown
    int bits = 0;             // 0 while locked
    std::string fingerprint;  // empty while locked
};

// Every key file ScanKeyFolder gives that a load could take, private ones
// first. The warnings are those of a load, a weak key among them once its
// size is known.
std::vector<ListedKey> ListKeyFolder(const std::string& dir, std::vector<KeyFolderWarning>& warnings);

enum class UnlockResult {
    Unlocked,         // the passphrase opened it (or it needs none)
    WrongPassphrase,  // every passphrase given was wrong
    NotAsked,         // no passphrase was given at all
};

// Opens a private key of the list through prompt, as a load would (the same
// attempts), and fills in its size and fingerprint. A weak key is added to
// the warnings. An empty answer counts as none given.
UnlockResult UnlockListedKey(ListedKey& listed, const Keychain::PassphrasePrompt& prompt,
                             std::vector<KeyFolderWarning>& warnings);

}  // namespace kalmo
