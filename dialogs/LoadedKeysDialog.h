// Shows which keys are loaded: the addresses of the private keys in one list
// and those of the public keys in another, each in load order (an address
// with two key files appears twice). Display only: it has no buttons and is
// closed by Escape or its close box.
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
    LoadedKeysDialog(std::vector<std::string> privateAddresses, std::vector<std::string> publicAddresses,
                     QWidget* parent = nullptr);
    ~LoadedKeysDialog() override;

    // Builds, shows modally and destroys one dialog.
    static void Show(QWidget* parent, const std::vector<std::string>& privateAddresses,
                     const std::vector<std::string>& publicAddresses);

private:
    std::vector<std::string> privateAddresses;
    std::vector<std::string> publicAddresses;

    QTreeWidget* privateList = nullptr;
    QTreeWidget* publicList = nullptr;
};

inline constexpr const char* kLoadedKeysCaption = "Loaded Keys";
inline constexpr const char* kPrivateKeysLabel = "Private Keys";
inline constexpr const char* kPublicKeysLabel = "Public Keys";
inline constexpr const char* kEmailAddressColumn = "Email Address";
inline constexpr int kEmailAddressColumnWidth = 250;

}  // namespace kalmo
