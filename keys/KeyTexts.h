// What the keys subsystem tells people about importing and exporting keys,
// in one place: both front ends show these as they are (the command line
// after its "kalmo: " prefix, the window in a message box).
#pragma once

namespace kalmo {

// ---- import: what was imported (then the address) and its details ----
inline constexpr const char* kImportedKey = "Imported the public key for ";
inline constexpr const char* kReplacedKey = "Replaced the public key for ";
inline constexpr const char* kKeyAlreadyPresent = "The public key for %s is already present";
inline constexpr const char* kOwnerLine = "owner: ";
inline constexpr const char* kFingerprintLine = "fingerprint: ";
inline constexpr const char* kKeyFileLine = "file: ";
inline constexpr const char* kRemovedLine = "removed: ";

// ---- import: refusals ----
inline constexpr const char* kNoPublicKeyText =
    "No public key file was found in the text. It begins with the lines \"keyid:\", \"owner:\" and \"email:\", "
    "followed by \"-----BEGIN RSA PUBLIC KEY-----\".";
inline constexpr const char* kPrivateKeyRefused =
    "The text holds a PRIVATE key. Nothing was imported.\n"
    "A private key must never be shared: whoever has it can read every message sent to its owner. "
    "Send only the public key; if this private key has been sent to anyone, make a new key pair.";
inline constexpr const char* kBadKeyHeader =
    "The key block is not preceded by the three lines \"keyid:\", \"owner:\" and \"email:\" of a public key file.";
inline constexpr const char* kNotRsaPublicKey =
    "The key block is damaged, cut short, or not an RSA public key (\"-----BEGIN RSA PUBLIC KEY-----\").";
// printf: address, bits, the least size.
inline constexpr const char* kKeyTooSmall =
    "The key for %s has only %d bits. Keys under %d bits are refused, as they can be broken: ask its owner for a "
    "new key.";
inline constexpr const char* kBadKeyAddress = "The \"email:\" line holds no usable address: ";
// Then what is wrong with it (OwnerFaultText) and a full stop.
inline constexpr const char* kBadKeyOwner = "Nothing was imported: the \"owner:\" line ";
// printf: address, what is wrong with the key (RsaKeyFaultText).
inline constexpr const char* kKeyRefused = "The key for %s %s. Nothing was imported.";
// printf: address. Then kDomainKeyMeaning on a line of its own.
inline constexpr const char* kDomainKeyNotAsked =
    "The key is for %s: a domain key. Nothing was imported, as a domain key must be asked for.";
inline constexpr const char* kDomainKeyMeaning =
    "A domain key is used for every address of its domain that has no key of its own, so whoever holds its "
    "private key reads every message to those addresses. Take one only from the domain's owner, and compare its "
    "fingerprint with them.";
// printf: address. Then the two fingerprints, each on a line.
inline constexpr const char* kOwnKeyDiffers =
    "The key folder holds your private key for %s, and the imported key is not its public half. Nothing was "
    "imported.";
inline constexpr const char* kOwnFingerprint = "yours:    ";
// printf: address; then the private key file.
inline constexpr const char* kOwnKeyLocked =
    "The key folder holds your private key for %s; it was not unlocked, so the imported key could not be compared "
    "with it. Nothing was imported. The private key: ";
// printf: address.
inline constexpr const char* kUnusualExponent =
    "the key for %s has an unusual public exponent (not 65537); ask its owner whether it is the key they made";
// printf: address. Then the two fingerprints, each on a line.
inline constexpr const char* kDifferentKeyPresent =
    "A different public key for %s is already in the key folder. Nothing was imported.";
inline constexpr const char* kPresentFingerprint = "present:  ";
inline constexpr const char* kImportedFingerprint = "imported: ";
inline constexpr const char* kUnreadableKey = "(the file cannot be read)";
inline constexpr const char* kCannotWriteKeyFile = "Cannot write the key file ";

// ---- export ----
inline constexpr const char* kNoKeyFor = "No key for %s in the key folder ";
inline constexpr const char* kKeyFilesInOtherCase =
    "More than one key file for %s, in different letter case; remove the wrong one: ";
inline constexpr const char* kPrivateKeyNotUnlocked =
    "The private key for %s was not unlocked, so its public key could not be derived.";

// ---- verified keys ----
// Then the address, kMarkDroppedEnd, and the two fingerprints, each on a line.
inline constexpr const char* kMarkDroppedStart = "The key for ";
inline constexpr const char* kMarkDroppedEnd =
    " is not the one you verified: its fingerprint has changed, so it is no longer marked verified. Compare the "
    "new fingerprint with its owner.";
inline constexpr const char* kMarkedFingerprint = "verified: ";
inline constexpr const char* kCurrentFingerprint = "now:      ";
// Then the file (and ": " and the system's reason).
inline constexpr const char* kMarksFileTooLarge =
    "The list of verified keys is too large to be read; no key counts as verified: ";
inline constexpr const char* kMarksFileUnreadable = "Cannot read the list of verified keys ";
inline constexpr const char* kMarksFileUnwritable = "Cannot write the list of verified keys ";

// ---- backup and restore ----
// Each then the address, or the file named.
inline constexpr const char* kBackupWritten = "Backed up the key pair of ";
inline constexpr const char* kBackupWhereToKeep =
    "Keep these files where you keep other valuables: a USB stick in a drawer, not the computer itself. The "
    "private key stays sealed under its passphrase: remember the passphrase, as the backup cannot be opened "
    "without it.";
inline constexpr const char* kBackupNoPrivateKey = "There is no private key in the key folder for ";
inline constexpr const char* kBackupOtherCase =
    "There is more than one key file, in different letter case, in the key folder for ";
inline constexpr const char* kBackupNotUnlocked =
    "There is no public key file, and the private key was not unlocked to make one, for ";
inline constexpr const char* kBackupFileExists = "Nothing was written: a file of that name is there already: ";
inline constexpr const char* kBackupCannotRead = "Cannot read the private key file ";
// The note beside a backup: the title, then the address; the fingerprint line; the body.
inline constexpr const char* kBackupNoteTitle = "Backup of the key pair of ";
inline constexpr const char* kBackupNoteBody =
    "The file ending in \"#.privrsa\" is your private key, sealed under your passphrase. Whoever holds it and\n"
    "learns the passphrase reads every message sent to you, so keep it off shared computers and cloud folders:\n"
    "a USB stick or a disc kept at home, or a second one somewhere else, is the place for it. Without the\n"
    "passphrase the backup cannot be opened, so remember the passphrase too.\n"
    "To bring the key back, use Restore... in Loaded Keys or `kalmo restore FILE`.\n"
    "The file ending in \"#.pubrsa\" is your public key: it may be given to anyone.\n";
inline constexpr const char* kRestored = "Restored the private key of ";
inline constexpr const char* kRestoreAlreadyPresent =
    "The key folder holds this key already; nothing was written, for ";
inline constexpr const char* kRestoreCannotRead = "The file cannot be read: it must be a key file of at most 1 MiB.";
inline constexpr const char* kRestoreNotPrivateKey =
    "The file is not a private key file: it begins with the lines \"keyid:\", \"owner:\" and \"email:\", "
    "followed by a private key block.";
inline constexpr const char* kRestoreNotUnlocked =
    "The passphrase did not open the private key; nothing was restored, for ";
inline constexpr const char* kRestoreRefused = "Nothing was restored. ";
// Then the address, the end, and the file that is there.
inline constexpr const char* kRestoreDifferentKeyStart = "The key folder holds another key file for ";
inline constexpr const char* kRestoreDifferentKeyEnd =
    "; nothing was restored. Move it out of the key folder first if the backup is to take its place: ";

}  // namespace kalmo
