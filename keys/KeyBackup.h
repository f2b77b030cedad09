// A copy of one's own key pair kept somewhere safe, and bringing it back.
//
// A backup writes to a folder the user names the private key file as it
// is, still sealed under its passphrase (mode 0600), the public key file,
// and a short note on where to keep them. Nothing there is overwritten: when
// any of the three names is taken, nothing is written.
//
// A restore takes a private key file back into the key folder, only after
// it has opened with its passphrase and its public half has passed every
// check an imported public key passes (CheckKeyText), and only when the
// folder holds no other key for its address: the same key already there is
// left as it is. The public key file is written beside it when missing. A
// plain import still refuses any private key: only this asks for the
// passphrase and writes one.
//
// Both front ends go through here and show KeyBackupText and
// KeyRestoreText. Used from one thread at a time; nothing throws but by
// allocation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keys/KeyExchange.h"
#include "keys/Keychain.h"

namespace kalmo {

inline constexpr const char* kBackupNoteSuffix = "#.backup-note.txt";

enum class KeyBackupStatus {
    Written,
    NoPrivateKey,            // no private key file for the address in the key folder
    SameAddressInOtherCase,  // more than one: which one is meant is unclear
    NotUnlocked,             // no public key file, and the private key was not unlocked to derive it
    FileExists,              // path: a file of the backup is there already; nothing written
    CannotWrite,             // path, error
    CannotRead,              // path: the private key file could not be read
};

struct KeyBackup {
    KeyBackupStatus status = KeyBackupStatus::NoPrivateKey;
    std::string address;
    std::string fingerprint;
    std::vector<std::string> written;  // the files written, the private one first
    std::string path;
    int error = 0;
};

// Backs up the key pair of address from keyDir into outDir, which must
// exist. prompt unlocks the private key only when the folder has no public
// key file to copy.
KeyBackup BackUpKeyPair(const std::string& keyDir, std::string_view address, const std::string& outDir,
                        const Keychain::PassphrasePrompt& prompt);

// What the backup wrote and where to keep it, or why nothing was written.
std::string KeyBackupText(const KeyBackup& backup);

// The note written beside the backup.
std::string BackupNoteText(const std::string& address, const std::string& fingerprint);

enum class KeyRestoreStatus {
    Restored,
    AlreadyPresent,       // this key is in the folder already; nothing written
    CannotRead,           // not a regular file of at most kMaxKeyFileSize that can be read
    NotPrivateKeyFile,    // no key file header followed by a private key block
    NotUnlocked,          // the passphrase did not open it (or none was given)
    PublicHalfRefused,    // its public half fails an import's checks: import says why
    DifferentKeyPresent,  // the folder holds another key for the address; presentPath
    CannotWrite,          // path, error
};

struct KeyRestore {
    KeyRestoreStatus status = KeyRestoreStatus::CannotRead;
    std::string address;
    std::string fingerprint;
    std::vector<std::string> written;  // the private key file, then the public one when it was missing
    std::string presentPath;
    std::string path;
    int error = 0;
    KeyImport import;  // PublicHalfRefused: the import's refusal
};

// Restores the private key file at file into keyDir, which must exist.
KeyRestore RestorePrivateKey(const std::string& file, const std::string& keyDir,
                             const Keychain::PassphrasePrompt& prompt);

// What was restored, or why nothing was.
std::string KeyRestoreText(const KeyRestore& restore);

}  // namespace kalmo
