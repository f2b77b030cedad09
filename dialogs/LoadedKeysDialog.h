// Shows which keys are loaded: the addresses of the private keys in one list
// and those of the public keys in another, each in load order (an address
// with two key files appears twice), and the key folder they came from, with
// a button that opens it in the desktop's file manager (made first, 0700,
// when it does not exist yet). When the folder cannot be opened, a message
// names it instead. Closed by Escape or its close box.
//
// Given the keys in use (KeyFolderWork), it also shows the selected key's
// owner, size and fingerprint (selectable, to be read out and compared), and
// gains "New key pair…", "Import public key…" (from the clipboard or a file)
// and "Copy public key" (the public key file text, never a private key).
// Key files it writes are handed to KeyFolderWork::reload, and the lists
// show what that gives back.
//
// A private key kept locked (its passphrase not given yet) is listed too,
// marked locked in the second column; "Unlock…" asks the selected one's
// passphrase, and "Lock keys" locks every unlocked one at once.
//
// Given the list of verified keys (KeyFolderWork::marksFile), a key marked
// verified says so in the second column of its list and in its details;
// "Mark as verified…" opens the check of the selected key's fingerprint. A
// mark whose key has changed is taken away as the dialog opens, and what
// was taken away is named under the lists. "Restore…" brings a private key
// back from a backup, and a new key pair is followed by the offer of one.
// "Show as QR code" shows the selected key's public key file as a QR code;
// "Import from QR image…" imports one from a picture.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "keys/VerifiedKeys.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace kalmo {

class Keychain;
struct KeyRecord;

// What the dialog needs to show a key's details and change the key folder.
struct KeyFolderWork {
    const Keychain* keychain = nullptr;  // the keys in use
    // Loads the key files just written into the keys in use and gives back
    // both address lists as they are afterwards.
    std::function<void(const std::vector<std::string>& paths, std::vector<std::string>& privateAddresses,
                       std::vector<std::string>& publicAddresses)>
        reload;
    // Asks the passphrase of the locked key of the address; the private
    // list as it is afterwards comes back.
    std::function<void(const std::string& address, std::vector<std::string>& privateAddresses)> unlock;
    // Locks every unlocked private key; the private list comes back.
    std::function<void(std::vector<std::string>& privateAddresses)> lock;
    // The list of verified keys (VerifiedKeysPath); empty: no marks shown or made.
    std::string marksFile;
};

class LoadedKeysDialog : public QDialog {
    Q_OBJECT
public:
    // The lists are copied; later changes to the caller's lists do not show.
    // keyFolder: where key files are read; empty hides the folder's line and
    // button.
    LoadedKeysDialog(std::vector<std::string> privateAddresses, std::vector<std::string> publicAddresses,
                     QWidget* parent = nullptr, std::string keyFolder = {}, KeyFolderWork work = {});
    ~LoadedKeysDialog() override;

    // Builds, shows modally and destroys one dialog.
    static void Show(QWidget* parent, const std::vector<std::string>& privateAddresses,
                     const std::vector<std::string>& publicAddresses, const std::string& keyFolder = {},
                     KeyFolderWork work = {});

    // What the buttons do.
    void OpenKeyFolder();
    void NewKeyPair();
    void ImportFromClipboard();
    void ImportFromFile();
    void CopyPublicKey();
    void UnlockSelected();
    void LockKeys();
    void MarkSelectedVerified();
    void RestoreKey();
    void ShowSelectedAsQrCode();
    void ImportFromQrImage();

    // The key of the selected row (of either list); null when none is.
    const KeyRecord* SelectedKey() const;

private:
    void PutOnScrollingPage(QWidget* page);
    void AddKeyFolderLine(QWidget* page, QVBoxLayout* column);
    void AddKeyWork(QWidget* page, QVBoxLayout* column);
    void AskImportSource();
    void ShowDetails();
    void Reload(const std::vector<std::string>& paths);
    // The private list: the unlocked keys, then the locked ones.
    void FillPrivateList();
    // The selected row of the private list when it is a locked key's.
    QString SelectedLockedAddress() const;
    void FollowSelection();
    // Reads the marks for the keys in use, those of changed keys taken away.
    void LoadMarks();
    // The second column's text for the key of the row.
    QString StateOf(const std::string& address, bool isPrivate) const;
    void FillPublicList();

    std::vector<std::string> privateAddresses;
    std::vector<std::string> publicAddresses;
    std::string keyFolder;
    KeyFolderWork work;

    QTreeWidget* privateList = nullptr;
    QTreeWidget* publicList = nullptr;
    QLabel* details = nullptr;
    QPushButton* unlockButton = nullptr;
    QPushButton* lockButton = nullptr;
    QPushButton* verifyButton = nullptr;
    QLabel* markWarnings = nullptr;
    VerifiedKeys verified;
    std::vector<std::string> markWarningLines;
};

inline constexpr const char* kLoadedKeysCaption = "Loaded Keys";
inline constexpr const char* kPrivateKeysLabel = "Private Keys";
inline constexpr const char* kPublicKeysLabel = "Public Keys";
inline constexpr const char* kEmailAddressColumn = "Email Address";
inline constexpr const char* kKeyStateColumn = "State";
inline constexpr const char* kLockedState = "Locked";
inline constexpr const char* kVerifiedState = "Verified";
// The lists' least size: characters of an address, and rows.
inline constexpr int kAddressColumns = 40;
inline constexpr int kListRows = 3;
// The details' lines, and the key folder line's width in characters.
inline constexpr int kDetailLines = 6;
inline constexpr int kFolderLineColumns = 56;
// The key folder's line (then the folder), the line that takes its place
// when no key is loaded, and its button.
inline constexpr const char* kKeyFolderLabel = "Key folder: ";
inline constexpr const char* kNoKeysKeyFolderLabel = "No keys found. Key files go in: ";
inline constexpr const char* kOpenKeyFolderButton = "Open key folder";
// When the file manager cannot be started: then the folder on a line of its own.
inline constexpr const char* kKeyFolderNotOpened = "The key folder could not be opened. It is:";
// The key work's buttons and texts.
inline constexpr const char* kNewKeyPairButton = "New key pair…";
inline constexpr const char* kImportKeyButton = "Import public key…";
inline constexpr const char* kCopyPublicKeyButton = "Copy public key";
inline constexpr const char* kUnlockKeyButton = "Unlock…";
inline constexpr const char* kLockKeysButton = "Lock keys";
inline constexpr const char* kMarkAsVerifiedButton = "Mark as verified…";
inline constexpr const char* kRestoreKeyButton = "Restore…";
inline constexpr const char* kShowQrButton = "Show as QR code";
inline constexpr const char* kImportQrButton = "Import from QR image…";
inline constexpr const char* kMarkAsVerifiedTip =
    "Compare the selected key's fingerprint with the one its owner gives you by phone or in person";
inline constexpr const char* kRestoreKeyTip = "Bring a private key back from a backup into the key folder";
inline constexpr const char* kUnlockKeyTip = "Ask the selected locked key's passphrase and unlock it";
inline constexpr const char* kLockKeysTip =
    "Forget every unlocked private key now; its passphrase is asked again when it is needed (Ctrl+L in the main "
    "window)";
inline constexpr const char* kImportFromClipboardButton = "From the clipboard";
inline constexpr const char* kImportFromFileButton = "From a file…";
inline constexpr const char* kImportSourceQuestion = "Where is the public key file text?";
inline constexpr const char* kPublicKeyFilesFilter = "Public key files (*.pubrsa);;All files (*)";
inline constexpr const char* kSelectKeyFirst = "Select a key in one of the lists first.";
inline constexpr const char* kPublicKeyCopied =
    "The public key is on the clipboard, ready to paste into a mail. Its fingerprint, for its reader to compare:";
// The selected key's details, each followed by its value.
inline constexpr const char* kOwnerDetail = "Owner: ";
inline constexpr const char* kKeySizeDetail = "Key size: ";
inline constexpr const char* kBitsUnit = " bits";
inline constexpr const char* kFingerprintDetail = "Fingerprint:";
inline constexpr const char* kVerifiedDetail = "Verified";
inline constexpr const char* kNotVerifiedDetail = "Not verified";

}  // namespace kalmo
