// Finding and loading the key files of one directory: the start-up key
// discovery of the window and of the command line both go through here.
// Nothing is shown from here: what the user should hear of comes back as
// warnings, for the front end to print or show. Used from one thread.
#pragma once

#include <string>
#include <vector>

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

// What loading a key folder found worth telling the user, one file each.
// The folder is still loaded: a warning never stops the other files. A new
// kind of finding is a new Kind and a new row in KeyFolderWarningText.
struct KeyFolderWarning {
    enum class Kind {
        PrivateKeyReadableByOthers,  // group or others may read it; loaded all the same
        CannotRead,                  // cannot be opened (error says why); skipped
    };
    Kind kind = Kind::CannotRead;
    std::string path;
    int error = 0;  // the errno, where the kind has one
};

// One line for the user that names the file, without a "warning" prefix: the
// command line puts its own before it, the window shows the lines together.
std::string KeyFolderWarningText(const KeyFolderWarning& warning);

struct KeyFolderLoad {
    int loaded = 0;  // keys loaded
    std::vector<KeyFolderWarning> warnings;
};

// Loads every private key file of dir, then every public one, each through
// Keychain::ParseKeyFileName and Keychain::LoadKeyFile (bare name, full
// path). The address of each key loaded is appended to privateAddresses or
// publicAddresses. A file the keychain refuses, or whose passphrase was not
// given, is skipped without a word; one that cannot be opened, and a private
// one that other users may read, are named in the warnings. With
// includePrivate false the private key files are not touched (encrypting
// needs public keys only, and should not ask for passphrases).
KeyFolderLoad LoadKeyDirectory(Keychain& keychain, const std::string& dir, std::vector<std::string>& privateAddresses,
                               std::vector<std::string>& publicAddresses, bool includePrivate = true);

}  // namespace kalmo
