// Asks for the passphrase of one private key while the keychain loads it.
//
// One dialog per attempt: after a wrong passphrase the keychain simply asks
// again, so every prompt starts empty, with "Hide typing" ticked and the
// focus in the masked field. The dialog keeps itself on top and, once a
// second, takes the foreground and the keyboard focus back, so nothing can
// hide it for long while a key is waiting to be unlocked.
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
class QLineEdit;
class QTimer;

namespace kalmo {

class PassphraseDialog : public QDialog {
    Q_OBJECT
public:
    // keyText is what the key field shows: owner + " <" + address + ">".
    // The dialog is centred on the screen whatever the parent.
    explicit PassphraseDialog(const std::string& keyText, QWidget* parent = nullptr);
    ~PassphraseDialog() override;

    // Shows a new dialog modally. The typed text as UTF-8 bytes after OK
    // (possibly empty), nullopt after Cancel. The caller wipes the result
    // when done with it. Fits Keychain::PassphrasePrompt.
    [[nodiscard]] static std::optional<std::string> Ask(QWidget* parent, const std::string& keyText);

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
    void OnHideTypingToggled(bool checked);
    void OnTimerTick();
    QLineEdit* FieldInUse() const;
    void WipeFields();

    std::string passphrase;
    bool hideTyping = true;

    QLabel* picture = nullptr;
    QLineEdit* keyField = nullptr;
    QLineEdit* maskedField = nullptr;
    QLineEdit* plainField = nullptr;
    QCheckBox* hideTypingBox = nullptr;
    QTimer* frontTimer = nullptr;
};

// Texts of this dialog.
inline constexpr const char* kPassphraseCaption = "ZuvirUriv - Enter passphrase";
inline constexpr const char* kPassphraseKeyLabel = "Key";
inline constexpr const char* kPassphraseLabel = "Passphrase";
inline constexpr const char* kHideTypingLabel = "Hide typing";

// Overwrites a field's text where it lies and then empties the field. The
// field shares its text buffer with the copy text() returns, so writing
// through that copy reaches the field's own characters (and the characters
// the field records for undo while clearing are zeros by then). Text that
// came from a literal lies in read-only memory and holds no secret.
void WipeLineEdit(QLineEdit* field);

}  // namespace kalmo
