// The window's way of taking a public key file text into the key folder,
// shared by the Loaded Keys dialog (from the clipboard or a file), a file
// dropped on the main window, and a key text pressed Decrypt on.
//
// Everything is told in plain-text message boxes over parent: what was
// imported (address, owner and fingerprint, to be compared with the key's
// owner), or why nothing was. A different key already present for the
// address is shown with both fingerprints, and replaced only when the user
// says so. A domain key is taken only when the user says so, told what it
// does. A key for an address whose private key is in the folder must be its
// public half: the passphrase is asked to compare them. A refused import
// writes nothing. GUI thread only.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace kalmo {

// Imports the key text into keyFolder (made 0700 when missing). The file
// written, or empty when none was.
std::string ImportKeyText(QWidget* parent, std::string_view text, const std::string& keyFolder);

// The first kMaxKeyImportText bytes of the file at path, then ImportKeyText;
// a file that cannot be read is named in a message.
std::string ImportKeyFile(QWidget* parent, const std::string& path, const std::string& keyFolder);

inline constexpr const char* kImportKeyCaption = "Import Public Key";
inline constexpr const char* kReplaceKeyQuestion =
    "Compare both fingerprints with the key's owner, by phone or in person.\n"
    "Replace the present key with the imported one?";
// Then the address, and the owner and fingerprint on lines of their own.
inline constexpr const char* kDomainKeyOffered = "The key is a domain key, for ";
inline constexpr const char* kDomainKeyQuestion =
    "Did the domain's owner give you this key, and have you compared its fingerprint with them?\n"
    "Import the domain key?";
inline constexpr const char* kCannotReadKeyFile = "Cannot read the file ";
inline constexpr const char* kCannotMakeKeyFolder = "Cannot make the key folder ";

}  // namespace kalmo
