// Lets the user pick the recipients of a message among the addresses of the
// loaded public keys.
//
// The candidates are shown sorted case-insensitively (duplicates stay
// duplicates), a domain key's address with a note of what it is; a click
// toggles an address. OK stays disabled while nothing is
// selected, so Enter with an empty selection leaves the dialog open.
//
// Addresses() serves as input and output: until OK it holds the candidates
// as given; after OK it holds the selected addresses in the list's sorted
// order, at most kMaxRecipients of them. Cancel leaves it untouched.
#pragma once

#include <QDialog>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace kalmo {

class RecipientDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecipientDialog(std::vector<std::string> candidates, QWidget* parent = nullptr);
    ~RecipientDialog() override;

    // Shows a new dialog modally: the chosen addresses after OK, nullopt
    // after Cancel.
    [[nodiscard]] static std::optional<std::vector<std::string>> Choose(QWidget* parent,
                                                                        const std::vector<std::string>& candidates);

    const std::vector<std::string>& Addresses() const { return addresses; }

    // Refuses (stays open) while nothing is selected.
    void accept() override;

private:
    void OnSelectionChanged();

    std::vector<std::string> addresses;

    QLabel* picture = nullptr;
    QListWidget* addressList = nullptr;
    QPushButton* okButton = nullptr;
};

// Most recipients one message is encrypted to; a larger selection is cut to
// the first ones in list order.
inline constexpr std::size_t kMaxRecipients = 260;

inline constexpr const char* kRecipientCaption = "Select recipient(s)...";

// After a domain key's address ("@example.com") in the list.
inline constexpr const char* kDomainKeyRowNote = "  (domain key: for every address of the domain without a key of its own)";

}  // namespace kalmo
