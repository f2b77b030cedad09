// Makes a key pair from the window: asks for the address, the owner's name,
// the key size (2048, 3072 or 4096 bits, 3072 first) and the passphrase
// twice, masked. A warning under the fields follows what is typed (no
// passphrase yet, a short one, the two differ); the button that makes the
// pair waits for a passphrase typed the same twice.
//
// The pair is made on a worker thread while a busy bar runs and the rest of
// the window keeps answering; the dialog cannot be closed until the worker
// is done. Nothing is overwritten: an address that has a key file already is
// refused before any work, and the key files are created exclusively. A
// refusal or failure is shown in the dialog, which stays open for another
// try. The typed passphrases are wiped when the dialog closes. GUI thread.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "keys/KeyGen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace kalmo {

class NewKeyPairDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewKeyPairDialog(std::string keyFolder, QWidget* parent = nullptr);
    ~NewKeyPairDialog() override;

    // Shows a new dialog modally; the files made, or nullopt when none were.
    [[nodiscard]] static std::optional<KeyGenResult> Make(QWidget* parent, const std::string& keyFolder);

    // After Accepted: the files made.
    const KeyGenResult& Files() const { return files; }
    bool Working() const { return worker != nullptr; }

    // The PBKDF2 count of the keys made (0: calibrated); tests lower it.
    void SetPbkdf2Iterations(unsigned iterations) { pbkdf2Iterations = iterations; }

    void reject() override;

private:
    void UpdateWarning();
    void OnMake();
    void OnWorkerDone();
    void SetWorking(bool working);
    void WipeFields();

    std::string keyFolder;
    unsigned pbkdf2Iterations = 0;
    KeyGenOptions options;
    KeyGenResult files;
    std::string error;
    bool succeeded = false;
    QThread* worker = nullptr;

    QLineEdit* addressBox = nullptr;
    QLineEdit* ownerBox = nullptr;
    QComboBox* sizeBox = nullptr;
    QLineEdit* passphraseBox = nullptr;
    QLineEdit* repeatBox = nullptr;
    QLabel* warning = nullptr;
    QProgressBar* busy = nullptr;
    QPushButton* makeButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

inline constexpr const char* kNewKeyPairCaption = "New Key Pair";
inline constexpr const char* kNewKeyAddressLabel = "Email address:";
inline constexpr const char* kNewKeyOwnerLabel = "Your name:";
inline constexpr const char* kNewKeySizeLabel = "Key size:";
inline constexpr const char* kNewKeyPassphraseLabel = "Passphrase:";
inline constexpr const char* kNewKeyRepeatLabel = "Passphrase again:";
inline constexpr const char* kMakeKeyPairButton = "Make key pair";
inline constexpr const char* kNoPassphraseYet = "The private key file is sealed with a passphrase: type one.";
inline constexpr const char* kShortPassphrase = "A short passphrase is easy to guess: a few words make a stronger one.";
inline constexpr const char* kPassphraseTooLong = "A passphrase is at most 4096 bytes long.";
inline constexpr const char* kPassphrasesDiffer = "The two passphrases differ.";
inline constexpr const char* kMakingKeyPair = "Making the key pair; this can take a while…";

}  // namespace kalmo
