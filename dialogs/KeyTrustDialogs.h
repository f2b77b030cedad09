// The window's ways to trust a key and to keep one's own: the check that
// marks a key verified, restoring a private key from a backup, and the
// offer of a backup after a new key pair is made. Loaded Keys opens them.
//
// The check compares as the core does (CheckFingerprint): what is typed is
// judged as it is typed, and the key can be marked only on a match. Every
// text from a key file or a file name is shown as plain text. GUI thread
// only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "keys/VerifiedKeys.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalmo {

struct KeyRecord;

class VerifyKeyDialog : public QDialog {
    Q_OBJECT
public:
    // keyText: owner and address as the lists name the key.
    VerifyKeyDialog(const std::string& keyText, std::string fingerprint, QWidget* parent = nullptr);

    // The text typed so far against the key's fingerprint.
    FingerprintCheck Check() const;

private:
    void FollowText();

    std::string fingerprint;
    QLineEdit* given = nullptr;
    QLabel* result = nullptr;
    QPushButton* markButton = nullptr;
};

// Opens the check for the key; on a match that the user marks, writes the
// mark to marksFile (a failure is told). True when the key was marked.
bool AskToMarkVerified(QWidget* parent, const KeyRecord& key, const std::string& marksFile);

// Asks for a private key file and restores it into keyFolder (made 0700
// when missing), its passphrase asked through the passphrase dialog; tells
// the outcome. The files written.
std::vector<std::string> RestoreKeyFromFile(QWidget* parent, const std::string& keyFolder);

// Offers to back up the key pair of address just made in keyFolder: on yes,
// asks for a folder and writes the backup there, then tells the outcome.
void OfferBackup(QWidget* parent, const std::string& keyFolder, const std::string& address);

inline constexpr const char* kVerifyCaption = "Mark as Verified";
inline constexpr const char* kVerifyIntro =
    "Ask the key's owner for its fingerprint over another channel than the one the key came by: read out on the "
    "phone or shown in person. Paste or type it below.";
inline constexpr const char* kVerifyKeyLabel = "Key:";
inline constexpr const char* kVerifyFingerprintLabel = "Its fingerprint:";
inline constexpr const char* kVerifyGivenLabel = "Fingerprint you were given:";
inline constexpr const char* kVerifyIncomplete =
    "A fingerprint is 64 hex digits (0-9, A-F); spaces and case do not matter.";
inline constexpr const char* kVerifyMatch = "The fingerprints match: this is the key you were given.";
inline constexpr const char* kVerifyMismatch =
    "The fingerprints differ: this is not the key you were given. Do not use it until you know why.";
inline constexpr const char* kMarkVerifiedButton = "Mark as verified";
inline constexpr const char* kRestoreCaption = "Restore Private Key";
inline constexpr const char* kPrivateKeyFilesFilter = "Private key files (*.privrsa);;All files (*)";
inline constexpr const char* kBackupCaption = "Back Up Key Pair";
inline constexpr const char* kBackupOffer =
    "Your new private key is on this computer only. If the disk fails or the computer is lost, every message sent "
    "to you is lost with it. Back up the key pair now, to a USB stick or another safe place?";
inline constexpr const char* kBackUpNowButton = "Back up now…";
inline constexpr const char* kBackUpLaterButton = "Later";
inline constexpr const char* kBackupFolderCaption = "Folder for the Backup";

}  // namespace kalmo
