// Passing public keys between people as text: the export that writes the
// public key file text of a key in the folder, and the import that finds
// such a text in whatever a person pasted or saved (a mail with prose around
// it, CR LF line ends, "> " quoting) and writes it into the key folder.
//
// The import writes nothing unless every check has passed: the three header
// lines right before an "RSA PUBLIC KEY" block, an address of the rule
// (KeyAddress.h) in "email:" and a plain owner in "owner:", an RSA key that
// passes CheckRsaPublicKey, no private key block anywhere in the text, a
// domain key only when asked for, no other key for that address in the
// folder (unless replace), and, when the folder holds a private key for the
// address, the public half of that very key. The file appears whole or not at all: it is
// written aside and linked into place.
//
// Both front ends go through here; what they show is KeyImportText and
// KeyExportText. Used from one thread at a time; nothing throws but by
// allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "keys/KeyAddress.h"
#include "keys/KeyFile.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"

namespace kalmo {

// ---------------------------------------------------------------- import --

// Nobody pastes a key inside megabytes of text: only this much of a text is
// looked at, which keeps a stray huge input from being split into millions
// of lines.
inline constexpr std::size_t kMaxKeyImportText = std::size_t{1} << 20;

enum class KeyImportStatus {
    Imported,             // written
    Replaced,             // written in place of another key for the address (replace)
    AlreadyPresent,       // the folder holds this key for the address already; nothing written
    NoPublicKey,          // the text holds no public key block
    PrivateKey,           // the text holds a private key block; nothing written
    BadHeader,            // the "keyid:", "owner:", "email:" lines are not right before the block
    NotRsaPublicKey,      // the block is damaged, cut short, or of another form
    KeyTooSmall,          // an RSA key under kSoundKeyBits (bits)
    BadAddress,           // "email:" holds no address a key file can be named for
    DifferentKeyPresent,  // the folder holds another key for the address; nothing written
    CannotWrite,          // the folder or the file could not be written (error)
    BadOwner,             // "owner:" is not plain text (ownerFault)
    KeyRefused,           // an RSA key unfit to carry a message (keyFault)
    DomainKeyNotAsked,    // a domain key ("@domain") that the user did not ask for
    OwnKeyDiffers,        // the folder holds a private key for the address, of another key
    OwnKeyLocked,         // it does, and it was not unlocked to compare the two
};

// What the user asked an import for.
struct KeyImportRequest {
    // A different key for the address is replaced, and files for it in
    // other letter case are removed, so that exactly one stays.
    bool replace = false;
    // A domain key ("@domain") may be taken: the user has been told that
    // it will serve every address of the domain without a key of its own.
    bool domain = false;
    // Unlocks a private key of the folder for the address, to compare the
    // imported key with its public half; none refuses such an import.
    Keychain::PassphrasePrompt prompt{};
};

// A quick look for the window: the text holds an "RSA PUBLIC KEY" begin line
// after an "email:" line, so that it is worth offering to import it.
bool HoldsPublicKeyText(std::string_view text);

struct KeyImport {
    KeyImportStatus status = KeyImportStatus::NoPublicKey;
    std::string address;
    std::string owner;
    std::string fingerprint;
    int bits = 0;
    std::string path;                  // the file written, or that holds the key already
    std::string presentPath;           // DifferentKeyPresent, Replaced: the file that was there
    std::string presentFingerprint;    // and its key's fingerprint (empty when unreadable)
    std::vector<std::string> removed;  // Replaced: files for the address in other letter case
    int error = 0;                     // CannotWrite: the errno
    std::string keyDir;
    AddressCheck addressCheck{};               // BadAddress
    OwnerFault ownerFault = OwnerFault::None;  // BadOwner
    RsaKeyFault keyFault = RsaKeyFault::None;  // KeyRefused
    bool unusualExponent = false;              // the key's public exponent is not kUsualExponent
    std::string ownFingerprint;                // OwnKeyDiffers: the private key's
    std::string ownPath;                       // OwnKeyDiffers, OwnKeyLocked: its file

    // A key file was written.
    bool Written() const { return status == KeyImportStatus::Imported || status == KeyImportStatus::Replaced; }
    // The folder holds the key now.
    bool Done() const { return Written() || status == KeyImportStatus::AlreadyPresent; }
};

// The checks of ImportPublicKey that need no folder: status Imported when
// the text holds a sound public key file; else the refusal, with as much as
// was found (address, bits) for KeyImportText.
// A domain key is refused (DomainKeyNotAsked) unless domain.
KeyImport CheckKeyText(std::string_view text, bool domain = false);

// Imports the public key file text found in text into keyDir, which must
// exist, as ADDRESS#.pubrsa with mode 0644, as request says.
KeyImport ImportPublicKey(std::string_view text, const std::string& keyDir, const KeyImportRequest& request);
inline KeyImport ImportPublicKey(std::string_view text, const std::string& keyDir, bool replace) {
    return ImportPublicKey(text, keyDir, KeyImportRequest{replace});
}

// The outcome for the user: what was imported (address, owner and
// fingerprint, each on a line) or why nothing was, in the system's words.
std::string KeyImportText(const KeyImport& import);

// What the user should hear of beside a key that was taken (an unusual
// public exponent); empty when nothing.
std::string KeyImportWarning(const KeyImport& import);

// ---------------------------------------------------------------- export --

enum class KeyExportStatus {
    Exported,
    NoKey,                   // no key file for the address
    SameAddressInOtherCase,  // more than one file of a kind for it: which one is meant is unclear
    NotUnlocked,             // only a private key, and it was not unlocked
};

struct KeyExport {
    KeyExportStatus status = KeyExportStatus::NoKey;
    std::string text;  // the public key file text (LF line ends)
    std::string address;
    std::string owner;
    std::string fingerprint;
    bool fromPrivateKey = false;
    std::vector<std::string> files;  // SameAddressInOtherCase: the files
    std::string keyDir;
};

// The public key file text for address from keyDir: from its public key
// file, else derived from its private key file, unlocked through prompt.
// The text never holds anything of a private key.
KeyExport ExportPublicKey(const std::string& keyDir, std::string_view address,
                          const Keychain::PassphrasePrompt& prompt);

// Why an export gave no text, in the system's words; empty when it did.
std::string KeyExportText(const KeyExport& exported);

}  // namespace kalmo
