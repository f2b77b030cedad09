// Lets the user pick the recipients of a message among the loaded public
// keys, as a mail program's address list does.
//
// Each key is a row: a tick box with the owner and address ("Me (address)"
// for one of the user's own keys), the key's size, the short form of its
// fingerprint (the whole one on hover) and whether it was verified. The
// user's own keys come first, then the recent recipients, latest first,
// then the rest sorted case-insensitively (duplicates stay duplicates); a
// domain key's row notes what it is. A key that cannot carry a message is
// shown greyed out with the reason, and cannot be ticked.
//
// The filter box above the list has the keyboard from the start: typing
// narrows the rows to those whose owner or address holds the text, the
// arrow and page keys move through the rows, Space ticks or unticks the
// current row, Enter accepts. A click on the tick box ticks; a click on the
// rest of a row only makes it current. OK stays disabled while nothing is
// ticked, so Enter then leaves the dialog open.
//
// The choice is the ticked rows' addresses in the list's order, at most
// kMaxRecipients, as the caller gave them (bytes unchanged).
#pragma once

#include <QDialog>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace kalmo {

struct RecipientRow {
    std::string address;
    std::string owner;
    int bits = 0;
    std::string fingerprint;  // "0A1B 2C3D ..." groups
    std::string unusable;     // why the key cannot carry a message; empty when it can
    bool verified = false;    // the key was checked in person
    bool self = false;        // one of the user's own keys
    bool ticked = false;      // ticked when the dialog opens
    int recent = -1;          // place among the recent recipients, 0 the latest; -1 none
};

// A key the message may be signed with, as the "Sign as" box offers it.
struct SignerOffer {
    std::string address;
    std::string label;  // owner and address, as the list shows a key
};

// How the block is to be made for its channel: compact (no random filler),
// and split into parts of at most partChars characters.
struct BlockShape {
    bool compact = false;
    bool split = false;
    int partChars = 2000;
};

// What the dialog gives after OK: the recipients, the address of the key
// to sign with (empty: do not sign), and the block's shape.
struct RecipientChoice {
    std::vector<std::string> addresses;
    std::string signer;
    BlockShape shape;
};

class RecipientDialog : public QDialog {
    Q_OBJECT
public:
    // The list's columns.
    enum Column { kColumnRecipient, kColumnSize, kColumnFingerprint, kColumnVerified, kColumnCount };

    explicit RecipientDialog(std::vector<RecipientRow> rows, QWidget* parent = nullptr);
    ~RecipientDialog() override;

    // Shows a new dialog modally: the chosen addresses after OK, nullopt
    // after Cancel.
    [[nodiscard]] static std::optional<std::vector<std::string>> Choose(QWidget* parent,
                                                                        std::vector<RecipientRow> rows);

    // Shows a new dialog modally with the keys to sign with offered (the
    // preferred one selected; none when it is empty or not offered) and the
    // block's shape as given.
    [[nodiscard]] static std::optional<RecipientChoice> ChooseAndSign(QWidget* parent, std::vector<RecipientRow> rows,
                                                                      const std::vector<SignerOffer>& signers,
                                                                      const std::string& preferred,
                                                                      const BlockShape& shape);

    // Offers the keys to sign with ("Sign as", "Don't sign" last) and selects
    // preferred. Without offers the box stays hidden.
    void OfferSigners(const std::vector<SignerOffer>& signers, const std::string& preferred);
    // The address the box names now: empty for "Don't sign".
    std::string SelectedSigner() const;

    // The block's shape: the boxes set from shape (a part size out of the
    // range parts take is brought into it), and read back.
    void SetShape(const BlockShape& shape);
    BlockShape Shape() const;

    // The rows' addresses in the list's order, and the ticked ones.
    std::vector<std::string> ShownAddresses() const;
    std::vector<std::string> TickedAddresses() const;
    // Ticks or unticks the rows of address (a key that cannot carry a
    // message stays unticked).
    void SetTicked(const std::string& address, bool ticked);
    // After OK: the choice.
    const std::vector<std::string>& Chosen() const { return chosen; }

    // Refuses (stays open) while nothing is ticked.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeList();
    QLayout* MakeShapeRow();
    void AddRows();
    void OpenWideEnough();
    void OnFilter(const QString& text);
    void ToggleCurrent();
    void RefreshOk();
    const RecipientRow& RowOf(const QTreeWidgetItem* item) const;

    std::vector<RecipientRow> rows;
    std::vector<std::string> chosen;

    std::vector<SignerOffer> signers;

    QLabel* picture = nullptr;
    QLabel* signLabel = nullptr;
    QComboBox* signAs = nullptr;
    QCheckBox* compact = nullptr;
    QCheckBox* split = nullptr;
    QSpinBox* partChars = nullptr;
    QLineEdit* filter = nullptr;
    QTreeWidget* list = nullptr;
    QPushButton* okButton = nullptr;
};

// Most recipients one message is encrypted to; a larger selection is cut to
// the first ones in list order.
inline constexpr std::size_t kMaxRecipients = 260;

inline constexpr const char* kRecipientCaption = "Select recipient(s)...";
inline constexpr const char* kRecipientFilterLabel = "&Find:";
inline constexpr const char* kRecipientFilterHint = "Type part of a name or address; Space ticks, Enter accepts";
inline constexpr const char* kRecipientHeaders[] = {"Recipient", "Bits", "Fingerprint", "Verified"};
// One of the user's own keys: a copy for oneself, to read what was sent.
inline constexpr const char* kSelfRowText = "Me (%1)";
inline constexpr const char* kBitsText = "%1";
inline constexpr const char* kVerifiedMark = "\u2713";
inline constexpr const char* kVerifiedTip = "The key was checked with its owner";
inline constexpr const char* kNotVerifiedTip = "The key has not been checked with its owner";
// Before the reason a key cannot carry a message ("the key is smaller...").
inline constexpr const char* kUnusableRowNote = "  (cannot carry a message: the key %1)";

inline constexpr const char* kSignAsLabel = "&Sign as:";
inline constexpr const char* kDontSign = "Don't sign";
inline constexpr const char* kSignAsTip =
    "A signed message proves to its readers that you wrote it and that nobody changed it since";

inline constexpr const char* kBlockShapeLabel = "Block:";
inline constexpr const char* kCompactBox = "&Compact";
inline constexpr const char* kCompactTip =
    "Leaves out the random filler: the block is up to 690 characters shorter (about 340 on average), but its "
    "length then tells your text's length to within 16 bytes; with the filler, only to within 511";
inline constexpr const char* kSplitBox = "S&plit into parts of";
inline constexpr const char* kSplitUnit = "characters";
inline constexpr const char* kSplitTip =
    "For a chat that limits how long a message may be: numbered parts, each a block of its own, to be sent one "
    "by one; the reader pastes them all, in any order, and they are put back together";

// After a domain key's address ("@example.com") in the list.
inline constexpr const char* kDomainKeyRowNote = "  (domain key: for every address of the domain without a key of its own)";

}  // namespace kalmo
