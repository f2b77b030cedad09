// Finding and loading the key files of one directory: the start-up key
// discovery of the window and of the command line both go through here, and
// so does a key made or imported while the program runs.
// Nothing is shown from here: what the user should hear of comes back as
// warnings, for the front end to print or show. Used from one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keys/PublicKey.h"
#include "platform/Home.h"

namespace kalmo {

class Keychain;

// Full paths of the regular files (symbolic links to them included) in dir
// whose names end in ".privrsa" (privateKeys) or ".pubrsa", ASCII
// case-insensitively, sorted by the bytes of the bare name. Directories,
// pipes and devices are skipped; a missing or unreadable dir gives an empty
// list. The name rule is not applied here, so "a#.PUBRSA" is listed and left
// for Keychain::ParseKeyFileName to refuse.
std::vector<std::string> ListKeyFiles(const std::string& dir, bool privateKeys);

// What loading a key folder found worth telling the user, one finding each.
// The folder is still loaded: a warning never stops the other files. A new
// kind of finding is a new Kind and a new row in KeyFolderWarningText.
struct KeyFolderWarning {
    enum class Kind {
        PrivateKeyReadableByOthers,  // group or others may read it; loaded all the same
        CannotRead,                  // cannot be opened (error says why); skipped
        // path and otherPath are of one kind, for addresses that differ in
        // letter case only: the keychain could not tell which one a message
        // means, so neither is used.
        SameAddressInOtherCase,
        AddressNotCarried,  // the address breaks the rule (KeyAddress.h); skipped
        WeakKey,            // a key of `bits` bits, under kSoundKeyBits; loaded all the same
        // A key that cannot carry a message (keyFault): loaded, so that a
        // message to it is refused with the reason rather than without a word.
        UnfitKey,
        UnusualExponent,  // a public exponent other than kUsualExponent; loaded all the same
    };
    Kind kind = Kind::CannotRead;
    std::string path;
    int error = 0;                             // the errno, where the kind has one
    std::string otherPath{};                   // SameAddressInOtherCase
    int bits = 0;                              // WeakKey
    RsaKeyFault keyFault = RsaKeyFault::None;  // UnfitKey
};

// The path as one word for a POSIX shell, so that a command named to the
// user can be pasted as it is.
std::string ShellWord(const std::string& path);

// What a key loaded from path gives to warn about, appended to warnings:
// unfit (CheckRsaPublicKey at Load), weak, or of an unusual exponent.
void NoteKeyFindings(const EVP_PKEY* key, const std::string& path, std::vector<KeyFolderWarning>& warnings);

// One line for the user that names the file, without a "warning" prefix: the
// command line puts its own before it, the window shows the lines together.
std::string KeyFolderWarningText(const KeyFolderWarning& warning);

struct KeyFolderLoad {
    int loaded = 0;  // keys loaded
    std::vector<KeyFolderWarning> warnings;
};

// A key file whose name follows the rule (Keychain::ParseKeyFileName).
struct KeyFileEntry {
    std::string path;
    std::string name;  // the bare file name
    std::string address;
    bool isPrivate = false;
};

// The key files of dir that a load would try, private ones first when
// includePrivate, each kind in ListKeyFiles order: those whose name follows
// the rule and that pass the folder's checks. A file that cannot be opened,
// whose address no message can carry, or whose address another file of its
// kind gives in other letter case, is left out and named in the warnings, as
// is a private one that others may read (which stays in). Only names and
// modes are looked at: no key is read.
std::vector<KeyFileEntry> ScanKeyFolder(const std::string& dir, bool includePrivate,
                                        std::vector<KeyFolderWarning>& warnings);

// The key files of the kind in dir whose address is address, ignoring ASCII
// letter case, in ListKeyFiles order; no check is applied.
std::vector<KeyFileEntry> KeyFilesFor(const std::string& dir, std::string_view address, bool isPrivate);

// What a load does with the private key files of the folder.
enum class PrivateKeyFiles {
    Unlock,                // each is read now, its passphrase asked for
    UnlockElseKeepLocked,  // as Unlock; one that is not read (its prompt cancelled) is kept as WhenNamed keeps it
    Skip,                  // not touched (encrypting needs public keys only)
    WhenNamed,             // kept locked, read when a message names it (Keychain::AddLockedKeyFile)
};

// Loads every file ScanKeyFolder gives through Keychain::LoadKeyFile (bare
// name, full path). The address of each key loaded is appended to
// privateAddresses or publicAddresses. A file the keychain refuses, or whose
// passphrase was not given, is skipped without a word; a key under
// kSoundKeyBits is loaded and named in the warnings. A private key file kept
// locked has passed the folder's checks but is not read: its address is not
// listed, and what its key would give to warn about is not known yet.
KeyFolderLoad LoadKeyDirectory(Keychain& keychain, const std::string& dir, std::vector<std::string>& privateAddresses,
                               std::vector<std::string>& publicAddresses,
                               PrivateKeyFiles privateFiles = PrivateKeyFiles::Unlock);

// Loads one key file written since the folder was loaded (a key just made
// or imported) in place of what the keychain held of its kind for its
// address, and puts its address in the list of its kind in place of the old
// ones; a private key asks for its passphrase. With the checks of a whole
// load, as far as one file has them.
// privateFiles is Unlock or UnlockElseKeepLocked.
KeyFolderLoad LoadNewKeyFile(Keychain& keychain, const std::string& path, std::vector<std::string>& privateAddresses,
                             std::vector<std::string>& publicAddresses,
                             PrivateKeyFiles privateFiles = PrivateKeyFiles::Unlock);

}  // namespace kalmo
