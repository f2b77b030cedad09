/*
 * Backs up one's own key pair into a folder the user names, and restores a sealed private key file
 * into the key folder, with both sides writing through the same all-or-none placing step. A backup
 * finds the one private key file for the address, takes the public text from ExportPublicKey,
 * checks that none of the three target names is taken, and only then places the sealed private
 * bytes, the public text and a note. A restore opens the file with its passphrase in a fresh
 * Keychain, runs its public half through CheckKeyText, compares it with what the folder already
 * holds, and writes only the halves that are missing. Each outcome is a status struct that
 * KeyBackupText or KeyRestoreText turns into words.
 */
#include "keys/KeyBackup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "keys/KeyAddress.h"
#include "keys/KeyFile.h"
#include "keys/KeyFileDirectory.h"
#include "keys/KeyGen.h"
#include "keys/KeyTexts.h"
#include "keys/PublicKey.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

std::string InFolder(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + '/' + name;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as taken; any failure other
    // than ENOENT, such as no permission to search the folder, also counts as taken, so the backup
    // stops rather than guess.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

void RemoveAll(const std::vector<std::string>& paths) {
    // unlink errors are passed over: this only undoes files PlaceAll has just placed.
    for (const std::string& path : paths) ::unlink(path.c_str());
}

// Places each (path, bytes, mode) as a new file, all or none: 0, or the
// errno with failedAt set and nothing of this call left behind.
struct NewFile {
    std::string path;
    std::string_view bytes;
    unsigned mode;
};
// NewOnly makes a name taken after the caller's own check fail rather than be overwritten. On the
// first failure every file already placed is unlinked and written is cleared, so written holds
// paths only when 0 comes back: with three files and the second failing, the first is removed and
// failedAt names the second.
int PlaceAll(const std::vector<NewFile>& files, std::vector<std::string>& written, std::string& failedAt) {
    for (const NewFile& file : files) {
        if (const int error = PlaceFileAtomically(file.path, file.bytes, file.mode, FilePlacing::NewOnly); error != 0) {
            RemoveAll(written);
            written.clear();
            failedAt = file.path;
            return error;
        }
        written.push_back(file.path);
    }
    return 0;
}

// The fingerprint of the public key file; empty when it cannot be read.
std::string PublicFileFingerprint(const KeyFileEntry& entry) {
    Keychain chain;
    // A fresh chain holds only this file, so its last record is this file's key; a file that does
    // not load gives the empty fingerprint.
    if (!chain.LoadKeyFile(entry.name, entry.path)) return {};
    return KeyFingerprint(chain.Records().back().key.get());
}

}  // namespace

// ---------------------------------------------------------------- backup --

std::string BackupNoteText(const std::string& address, const std::string& fingerprint) {
    // Title line with the address, the fingerprint line, one blank line, then the fixed body.
    return std::string(kBackupNoteTitle) + address + "\n" + kFingerprintLine + fingerprint + "\n\n" + kBackupNoteBody;
}

// Every refusal comes before any write: find the one private file, read it, derive the public
// text, check all three names, and only then place them.
KeyBackup BackUpKeyPair(const std::string& keyDir, std::string_view address, const std::string& outDir,
                        const Keychain::PassphrasePrompt& prompt) {
    KeyBackup backup;
    backup.address = std::string(address);
    const std::vector<KeyFileEntry> own = KeyFilesFor(keyDir, address, true);
    // More than one private file for the address is, by the status's meaning, the same address in
    // other letter case, and which one to copy is unclear.
    if (own.size() != 1) {
        backup.status = own.empty() ? KeyBackupStatus::NoPrivateKey : KeyBackupStatus::SameAddressInOtherCase;
        return backup;
    }
    // From here on the address is spelled as in the file found, so the copies and the note carry
    // the folder's spelling rather than the caller's.
    backup.address = own.front().address;
    KeyFileBytes bytes;
    KeyFileHeader header;
    // The private file is only read, not opened, so it is copied byte for byte, still sealed, and
    // needs no passphrase.
    if (!ReadKeyFileFor(own.front().path, own.front().address, bytes, header)) {
        backup.status = KeyBackupStatus::CannotRead;
        backup.path = own.front().path;
        return backup;
    }
    // ExportPublicKey prefers the folder's public file and asks through prompt only when none
    // loads. NotUnlocked passes through unchanged; any other failure, such as two public files for
    // the address in other letter case, is reported as SameAddressInOtherCase.
    const KeyExport exported = ExportPublicKey(keyDir, backup.address, prompt);
    if (exported.status != KeyExportStatus::Exported) {
        backup.status = exported.status == KeyExportStatus::NotUnlocked ? KeyBackupStatus::NotUnlocked
                                                                        : KeyBackupStatus::SameAddressInOtherCase;
        return backup;
    }
    backup.fingerprint = exported.fingerprint;
    const std::string note = BackupNoteText(backup.address, backup.fingerprint);
    // The private file keeps its own name and mode 0600, while the public text and the note get
    // 0644; written follows this order, so the private file comes first.
    const std::vector<NewFile> files = {
        {InFolder(outDir, own.front().name), bytes.View(), 0600},
        {InFolder(outDir, backup.address + kPublicKeySuffix), exported.text, 0644},
        {InFolder(outDir, backup.address + kBackupNoteSuffix), note, 0644},
    };
    // All three names are checked before anything is written, so a taken one stops the backup with
    // nothing placed; a name taken after this check still fails in PlaceAll with EEXIST, which
    // maps to FileExists as well.
    for (const NewFile& file : files) {
        if (Exists(file.path)) {
            backup.status = KeyBackupStatus::FileExists;
            backup.path = file.path;
            return backup;
        }
    }
    // On failure PlaceAll sets path to the file that failed, and written is left empty.
    backup.error = PlaceAll(files, backup.written, backup.path);
    if (backup.error != 0)
        backup.status = backup.error == EEXIST ? KeyBackupStatus::FileExists : KeyBackupStatus::CannotWrite;
    else
        backup.status = KeyBackupStatus::Written;
    return backup;
}

std::string KeyBackupText(const KeyBackup& backup) {
    const std::string address = backup.address;
    switch (backup.status) {
        case KeyBackupStatus::Written: {
            // Written lists every file placed, then the advice on where to keep them.
            std::string text = kBackupWritten + address + "\n";
            for (const std::string& path : backup.written) text += std::string(kKeyFileLine) + path + "\n";
            return text + kBackupWhereToKeep;
        }
        case KeyBackupStatus::NoPrivateKey: return kBackupNoPrivateKey + address;
        case KeyBackupStatus::SameAddressInOtherCase: return kBackupOtherCase + address;
        case KeyBackupStatus::NotUnlocked: return kBackupNotUnlocked + address;
        case KeyBackupStatus::FileExists: return kBackupFileExists + backup.path;
        case KeyBackupStatus::CannotWrite:
            return kCannotWriteKeyFile + backup.path + ": " + std::strerror(backup.error);
        case KeyBackupStatus::CannotRead: return kBackupCannotRead + backup.path;
    }
    // Reached only for a value outside the enum.
    return {};
}

// --------------------------------------------------------------- restore --

namespace {

// Opens the file as a private key file of its own address, through prompt.
// Restored with the key's record when it opened; else the refusal.
KeyRestoreStatus OpenBackup(const std::string& file, KeyRestore& restore, Keychain& chain, KeyFileBytes& bytes) {
    KeyFileHeader header;
    // Reading and the header come first, so a file that is no key file at all is told apart from
    // one that will not unlock.
    if (!bytes.Read(file)) return KeyRestoreStatus::CannotRead;
    if (!ReadKeyFileHeader(bytes.View(), header)) return KeyRestoreStatus::NotPrivateKeyFile;
    // The address comes from the header, not from the file's name, and is set before any check so
    // every later message can name it.
    restore.address = header.email;
    if (const AddressCheck check = CheckKeyAddress(header.email); check.fault != AddressFault::None) {
        // A bad address is reported as the public half refused, with the import fields filled the
        // way CheckKeyText would fill them, so KeyImportText can explain the fault.
        restore.import.status = KeyImportStatus::BadAddress;
        restore.import.address = header.email;
        restore.import.addressCheck = check;
        return KeyRestoreStatus::PublicHalfRefused;
    }
    EvpPkeyPtr key;
    {
        ErrorQueueMark errorMark;
        // A trial read with the empty passphrase only sorts out a block that is no private key at
        // all (Refused); a block that needs a passphrase goes on to the keychain.
        if (ReadRsaPrivateKeyBlock(bytes.View().substr(header.keyStart), std::string(), key) == PrivateRead::Refused)
            return KeyRestoreStatus::NotPrivateKeyFile;
    }
    // The record is named from the header's address plus kPrivateKeySuffix, not from the name on
    // disk; a failed load, from a wrong passphrase or none given, becomes NotUnlocked.
    if (!chain.LoadKeyFile(header.email + kPrivateKeySuffix, file)) return KeyRestoreStatus::NotUnlocked;
    return KeyRestoreStatus::Restored;
}

// Whether the folder's files for the address leave room for the key:
// Restored to go on (publicPresent set when its public file is there),
// else the refusal.
KeyRestoreStatus CheckFolder(const std::string& keyDir, KeyRestore& restore, std::string_view bytes,
                             bool& publicPresent) {
    // Every private file for the address must hold exactly these bytes. presentPath is set before
    // the comparison, so on refusal it names the file that differs, and after the loop it is
    // non-empty exactly when a private file is there.
    for (const KeyFileEntry& entry : KeyFilesFor(keyDir, restore.address, true)) {
        KeyFileBytes present;
        restore.presentPath = entry.path;
        if (!present.Read(entry.path) || present.View() != bytes) return KeyRestoreStatus::DifferentKeyPresent;
    }
    const bool privatePresent = !restore.presentPath.empty();
    // Public files are compared by fingerprint; one that cannot be read gives an empty fingerprint
    // and so is refused as a different key.
    for (const KeyFileEntry& entry : KeyFilesFor(keyDir, restore.address, false)) {
        if (PublicFileFingerprint(entry) != restore.fingerprint) {
            restore.presentPath = entry.path;
            return KeyRestoreStatus::DifferentKeyPresent;
        }
        publicPresent = true;
    }
    // With both halves there the result is AlreadyPresent and nothing is written; otherwise
    // Restored here only means go on and write what is missing.
    return privatePresent && publicPresent ? KeyRestoreStatus::AlreadyPresent : KeyRestoreStatus::Restored;
}

}  // namespace

// The refusals come in order: opening the file, then the public half's checks, then the folder's
// contents; only the last step writes.
KeyRestore RestorePrivateKey(const std::string& file, const std::string& keyDir,
                             const Keychain::PassphrasePrompt& prompt) {
    KeyRestore restore;
    Keychain chain;
    chain.SetPassphrasePrompt(prompt);
    KeyFileBytes bytes;
    restore.status = OpenBackup(file, restore, chain, bytes);
    if (restore.status != KeyRestoreStatus::Restored) return restore;
    // The chain is fresh, so its last record is the key just opened.
    const KeyRecord& record = chain.Records().back();
    const std::string publicText = PublicKeyFileText(record);
    // The public half passes what an imported key passes; a domain key is
    // one's own to restore.
    restore.import = CheckKeyText(publicText, true);
    // This fingerprint, taken from the derived public text, is the one CheckFolder holds the
    // folder's public files against.
    restore.fingerprint = restore.import.fingerprint;
    if (restore.import.status != KeyImportStatus::Imported) {
        restore.status = KeyRestoreStatus::PublicHalfRefused;
        return restore;
    }
    bool publicPresent = false;
    restore.status = CheckFolder(keyDir, restore, bytes.View(), publicPresent);
    if (restore.status != KeyRestoreStatus::Restored) return restore;
    std::vector<NewFile> files;
    // Only missing halves are written: when the same private file is already there, only the
    // public file is added. The private file goes first, so written lists it first.
    if (restore.presentPath.empty()) files.push_back({KeyFilePath(keyDir, restore.address, true), bytes.View(), 0600});
    if (!publicPresent) files.push_back({KeyFilePath(keyDir, restore.address, false), publicText, 0644});
    // presentPath only matters for DifferentKeyPresent, so it is cleared to keep a success from
    // carrying one.
    restore.presentPath.clear();
    restore.error = PlaceAll(files, restore.written, restore.path);
    // On a failed write nothing of this restore is left behind, and path names the file that
    // failed.
    if (restore.error != 0) restore.status = KeyRestoreStatus::CannotWrite;
    return restore;
}

std::string KeyRestoreText(const KeyRestore& restore) {
    const std::string& address = restore.address;
    switch (restore.status) {
        case KeyRestoreStatus::Restored: {
            // Restored lists one or two files: the public file alone when the private one was
            // already there.
            std::string text = kRestored + address + "\n" + kFingerprintLine + restore.fingerprint;
            for (const std::string& path : restore.written) text += std::string("\n") + kKeyFileLine + path;
            return text;
        }
        case KeyRestoreStatus::AlreadyPresent: return kRestoreAlreadyPresent + address;
        case KeyRestoreStatus::CannotRead: return kRestoreCannotRead;
        case KeyRestoreStatus::NotPrivateKeyFile: return kRestoreNotPrivateKey;
        case KeyRestoreStatus::NotUnlocked: return kRestoreNotUnlocked + address;
        case KeyRestoreStatus::PublicHalfRefused: return kRestoreRefused + KeyImportText(restore.import);
        case KeyRestoreStatus::DifferentKeyPresent:
            return kRestoreDifferentKeyStart + address + kRestoreDifferentKeyEnd + restore.presentPath;
        case KeyRestoreStatus::CannotWrite:
            return kCannotWriteKeyFile + restore.path + ": " + std::strerror(restore.error);
    }
    // Reached only for a value outside the enum.
    return {};
}

}  // namespace kalmo
