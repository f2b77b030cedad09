// Finding and loading the key files of one directory: the start-up key
// discovery of the window and of the command line both go through here.
#pragma once

#include <string>
#include <vector>

namespace kalmo {

class Keychain;

inline constexpr const char* kPrivateKeyFileExtension = ".privrsa";
inline constexpr const char* kPublicKeyFileExtension = ".pubrsa";

// Full paths of the regular files (symbolic links to them included) in dir
// whose names end in ".privrsa" (privateKeys) or ".pubrsa", ASCII
// case-insensitively, sorted by the bytes of the bare name. Directories,
// pipes and devices are skipped; a missing or unreadable dir gives an empty
// list. The name rule is not applied here, so "a#.PUBRSA" is listed and left
// for Keychain::ParseKeyFileName to refuse.
std::vector<std::string> ListKeyFiles(const std::string& dir, bool privateKeys);

// Loads every private key file of dir, then every public one, each through
// Keychain::ParseKeyFileName and Keychain::LoadKeyFile (bare name, full
// path). The address of each key loaded is appended to privateAddresses or
// publicAddresses; refused and cancelled files are skipped silently.
// Returns the number of keys loaded. With includePrivate false the private
// key files are not touched (encrypting needs public keys only, and should
// not ask for passphrases).
int LoadKeyDirectory(Keychain& keychain, const std::string& dir, std::vector<std::string>& privateAddresses,
                     std::vector<std::string>& publicAddresses, bool includePrivate = true);

}  // namespace kalmo
