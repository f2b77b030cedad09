// Asks for the passphrase of one private key while the keychain loads it.
//
// One dialog per attempt: after a wrong passphrase the keychain asks again,
// and that next dialog says so in one line above the field ("Wrong
// passphrase, try again"); every prompt starts empty, with "Hide typing"
// ticked and the focus in the masked field. The dialog is modal over its
// parent, so it stays above the program's other windows, and is raised and
// activated when it appears; it never takes the focus back afterwards, from
// another program or from its own controls. The fields take pasted text like
// any other.
//
// The controls are placed by a layout that follows the font, so no label is
// cut at a large font or a high scale.
//
// OK is never refused, not even for an empty field; Cancel, Escape and the
// close box all cancel. The typed text is wiped from the fields when the
// dialog closes.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QTextEdit;

namespace kalmo {

class PassphraseDialog : public QDialog {
    Q_OBJECT
public:
    // keyText is what the key field shows: owner + " <" + address + ">",
    // whole, wrapped over more lines when long. why: a line above it that
    // says why the passphrase is asked (none when null).
    // retry: the passphrase given for this key a moment ago was wrong.
    // The dialog is centred on the screen whatever the parent.
    explicit PassphraseDialog(const std::string& keyText, QWidget* parent = nullptr, bool retry = false,
                              const char* why = nullptr);
    ~PassphraseDialog() override;

    // Shows a new dialog modally. The typed text as UTF-8 bytes after OK
    // (possibly empty), nullopt after Cancel. The caller wipes the result
    // when done with it. Fits Keychain::PassphraseRetryPrompt.
    [[nodiscard]] static std::optional<std::string> Ask(QWidget* parent, const std::string& keyText,
                                                        bool retry = false, const char* why = nullptr);

    // After OK: the text of the field that was in use, as UTF-8 bytes.
    // Empty otherwise. Wiped when the dialog is destroyed.
    const std::string& Passphrase() const { return passphrase; }

    // True while the masked field is the one in use.
    bool HideTyping() const { return hideTyping; }

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the controls in the dialog's grid.
    void LayOut(QLayout* keyHead, QWidget* passphraseLabel, QWidget* okButton, QWidget* cancelButton);
    void OnHideTypingToggled(bool checked);
    QLineEdit* FieldInUse() const;
    void WipeFields();

    std::string passphrase;
    bool hideTyping = true;

    QLabel* picture = nullptr;
    QTextEdit* keyField = nullptr;
    QLabel* retryLine = nullptr;
    QLineEdit* maskedField = nullptr;
    QLineEdit* plainField = nullptr;
    QCheckBox* hideTypingBox = nullptr;
};

// Texts of this dialog.
inline constexpr const char* kPassphraseCaption = "ZuvirUriv - Enter passphrase";
inline constexpr const char* kPassphraseKeyLabel = "Key";
inline constexpr const char* kPassphraseLabel = "Passphrase";
inline constexpr const char* kHideTypingLabel = "Hide typing";
inline constexpr const char* kWrongPassphraseLine = "Wrong passphrase, try again";
// Why the passphrase is asked for, in a line above the key.
inline constexpr const char* kAskAtStartLine = "Unlock this private key of the key folder now.";
inline constexpr const char* kAskForMessageLine = "The message is for this key: unlock it to read the message.";
inline constexpr const char* kAskToUnlockLine = "Unlock this key to read messages for it.";
inline constexpr const char* kAskToSignLine = "Unlock your key to sign the message with it.";
// Said in the same place when the passphrase is longer than any key is made
// with (kMaxPassphraseBytes): it is refused whole, never cut.
inline constexpr const char* kPassphraseTooLongLine = "A passphrase is at most 4096 bytes long";

// Overwrites a field's text where it lies and then empties the field. The
// field shares its text buffer with the copy text() returns, so writing
// through that copy reaches the field's own characters (and the characters
// the field records for undo while clearing are zeros by then). Text that
// came from a literal lies in read-only memory and holds no secret.
void WipeLineEdit(QLineEdit* field);

}  // namespace kalmo
