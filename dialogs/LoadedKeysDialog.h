// Shows which keys are loaded: the addresses of the private keys in one list
// and those of the public keys in another, each in load order (an address
// with two key files appears twice), and the key folder they came from, with
// a button that opens it in the desktop's file manager (made first, 0700,
// when it does not exist yet). When the folder cannot be opened, a message
// names it instead. Closed by Escape or its close box.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QTreeWidget;

namespace kalmo {

class LoadedKeysDialog : public QDialog {
    Q_OBJECT
public:
    // The lists are copied; later changes to the caller's lists do not show.
    // keyFolder: where key files are read; empty hides the folder's line and
    // button.
    LoadedKeysDialog(std::vector<std::string> privateAddresses, std::vector<std::string> publicAddresses,
                     QWidget* parent = nullptr, std::string keyFolder = {});
    ~LoadedKeysDialog() override;

    // Builds, shows modally and destroys one dialog.
    static void Show(QWidget* parent, const std::vector<std::string>& privateAddresses,
                     const std::vector<std::string>& publicAddresses, const std::string& keyFolder = {});

    // What the "Open key folder" button does.
    void OpenKeyFolder();

private:
    void AddKeyFolderLine();

    std::vector<std::string> privateAddresses;
    std::vector<std::string> publicAddresses;
    std::string keyFolder;

    QTreeWidget* privateList = nullptr;
    QTreeWidget* publicList = nullptr;
};

inline constexpr const char* kLoadedKeysCaption = "Loaded Keys";
inline constexpr const char* kPrivateKeysLabel = "Private Keys";
inline constexpr const char* kPublicKeysLabel = "Public Keys";
inline constexpr const char* kEmailAddressColumn = "Email Address";
inline constexpr int kEmailAddressColumnWidth = 250;
// The key folder's line (then the folder), the line that takes its place
// when no key is loaded, and its button.
inline constexpr const char* kKeyFolderLabel = "Key folder: ";
inline constexpr const char* kNoKeysKeyFolderLabel = "No keys found. Key files go in: ";
inline constexpr const char* kOpenKeyFolderButton = "Open key folder";
// When the file manager cannot be started: then the folder on a line of its own.
inline constexpr const char* kKeyFolderNotOpened = "The key folder could not be opened. It is:";

}  // namespace kalmo
