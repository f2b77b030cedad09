/*
 * Collects an address, an owner's name, a key size and a passphrase typed twice, then makes a key
 * pair on a worker thread. UpdateWarning runs on every passphrase edit; it sets the warning text
 * and decides whether the make button is enabled. OnMake runs the quick refusals on the GUI
 * thread, then starts a QThread whose lambda writes succeeded, files and error into this dialog.
 * When the thread finishes, OnWorkerDone joins and deletes it, wipes the passphrase copy, and
 * either accepts or shows the error. While worker is non-null, OnMake, reject and the destructor
 * all defer to it.
 */
#include "dialogs/NewKeyPairDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "dialogs/DialogTeardown.h"
#include "dialogs/PassphraseDialog.h"
#include "platform/Home.h"
#include "platform/Platform.h"

namespace kalmo {

static_assert(kMaxPassphraseBytes == 4096, "the dialog's texts name the passphrase limit");

namespace {

// The offered sizes, in the order shown. Each combo item carries its bit count as data, and OnMake
// reads the size back from that data.
constexpr int kKeySizes[] = {2048, 3072, 4096};

QLineEdit* MaskedBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEchoMode(QLineEdit::Password);
    return box;
}

}  // namespace

NewKeyPairDialog::NewKeyPairDialog(std::string keyFolder_, QWidget* parent)
    : QDialog(parent), keyFolder(std::move(keyFolder_)) {
    setWindowTitle(QString::fromLatin1(kNewKeyPairCaption));
    setModal(true);
    auto* form = new QFormLayout;
    addressBox = new QLineEdit(this);
    addressBox->setObjectName(QStringLiteral("address"));
    ownerBox = new QLineEdit(this);
    ownerBox->setObjectName(QStringLiteral("owner"));
    sizeBox = new QComboBox(this);
    sizeBox->setObjectName(QStringLiteral("keySize"));
    for (const int bits : kKeySizes) sizeBox->addItem(QString::number(bits), bits);
    sizeBox->setCurrentIndex(sizeBox->findData(kDefaultKeyBits));
    passphraseBox = MaskedBox(this, "passphrase");
    repeatBox = MaskedBox(this, "passphraseAgain");
    form->addRow(QString::fromLatin1(kNewKeyAddressLabel), addressBox);
    form->addRow(QString::fromLatin1(kNewKeyOwnerLabel), ownerBox);
    form->addRow(QString::fromLatin1(kNewKeySizeLabel), sizeBox);
    form->addRow(QString::fromLatin1(kNewKeyPassphraseLabel), passphraseBox);
    form->addRow(QString::fromLatin1(kNewKeyRepeatLabel), repeatBox);

    warning = new QLabel(this);
    warning->setObjectName(QStringLiteral("warning"));
    // A refusal names what was typed (the address) and the key folder: never
    // read as markup.
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    warning->setTextInteractionFlags(Qt::TextSelectableByMouse);
    busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("busy"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->hide();

    makeButton = new QPushButton(QString::fromLatin1(kMakeKeyPairButton), this);
    makeButton->setObjectName(QStringLiteral("make"));
    makeButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(makeButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(warning);
    layout->addWidget(busy);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(passphraseBox, &QLineEdit::textChanged, this, &NewKeyPairDialog::UpdateWarning);
    connect(repeatBox, &QLineEdit::textChanged, this, &NewKeyPairDialog::UpdateWarning);
    connect(makeButton, &QPushButton::clicked, this, &NewKeyPairDialog::OnMake);
    connect(cancelButton, &QPushButton::clicked, this, &NewKeyPairDialog::reject);
    // Run once at the start so that the empty passphrase already counts as refused and the make
    // button starts disabled.
    UpdateWarning();
}

// The worker's lambda writes into this object's members, so the thread is joined before anything
// is torn down. Only after that are the fields and the passphrase copy wiped.
NewKeyPairDialog::~NewKeyPairDialog() {
    LetGoOfChildren(*this);
    if (worker != nullptr) {
        worker->wait();
        delete worker;
        worker = nullptr;
    }
    WipeFields();
    SecureWipe(options.passphrase);
}

// The warnings are checked in priority order. For example, "abc" typed once with the second box
// still empty shows the short-passphrase warning, not the mismatch warning. "abc" against "abd"
// shows the mismatch. A Short passphrase is allowed: the button only needs no worker, a strength
// other than Empty or TooLong, and two equal texts.
void NewKeyPairDialog::UpdateWarning() {
    const QString typed = passphraseBox->text();
    const bool same = typed == repeatBox->text();
    // The UTF-8 copy exists only so the strength is judged in bytes, and it is wiped straight
    // after.
    QByteArray bytes = typed.toUtf8();
    const PassphraseStrength strength = JudgeNewPassphrase(std::string_view(bytes.constData(), bytes.size()));
    SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    const char* text = "";
    if (strength == PassphraseStrength::Empty)
        text = kNoPassphraseYet;
    else if (strength == PassphraseStrength::TooLong)
        text = kPassphraseTooLong;
    else if (!repeatBox->text().isEmpty() && !same)
        text = kPassphrasesDiffer;
    else if (strength == PassphraseStrength::Short)
        text = kShortPassphrase;
    warning->setText(QString::fromUtf8(text));
    const bool refused = strength == PassphraseStrength::Empty || strength == PassphraseStrength::TooLong;
    makeButton->setEnabled(worker == nullptr && !refused && same);
}

void NewKeyPairDialog::OnMake() {
    // The same conditions are checked again here, so that no click can start a second worker or go
    // on with an empty or mismatched passphrase.
    if (worker != nullptr || passphraseBox->text().isEmpty() || passphraseBox->text() != repeatBox->text()) return;
    // Reset so that nothing from an earlier attempt carries over.
    options = KeyGenOptions{};
    options.address = addressBox->text().trimmed().toStdString();
    options.owner = ownerBox->text().trimmed().toStdString();
    options.bits = sizeBox->currentData().toInt();
    options.keyDir = keyFolder;
    options.pbkdf2Iterations = pbkdf2Iterations;
    QByteArray typed = passphraseBox->text().toUtf8();
    options.passphrase.assign(typed.constData(), static_cast<std::size_t>(typed.size()));
    SecureWipe(typed.data(), static_cast<std::size_t>(typed.size()));
    // Refusals that need no key come at once, before the wait.
    error.clear();
    // These checks short-circuit in order. The directories are made before the check for existing
    // key files. A failed directory creation sets no error text, which is why there is a generic
    // message naming the folder.
    if (!CheckKeyGenOptions(options, true, error) || MakePrivateDirectories(keyFolder) != 0 ||
        !CheckKeyFilesAbsent(options, error)) {
        if (error.empty()) error = kKeyWriteFailed + (": " + keyFolder);
        // On a refusal the passphrase copy is wiped and the dialog stays open for another try.
        SecureWipe(options.passphrase);
        warning->setText(QString::fromStdString(error));
        return;
    }
    succeeded = false;
    // The lambda runs on the worker thread. The GUI thread reads succeeded, files and error only
    // in OnWorkerDone, after the thread has finished.
    worker = QThread::create([this] { succeeded = GenerateKeyPair(options, files, error); });
    // The connection is made before start so the finished signal cannot be missed. Because the
    // receiver lives on the GUI thread, the slot is queued there.
    connect(worker, &QThread::finished, this, &NewKeyPairDialog::OnWorkerDone);
    SetWorking(true);
    worker->start();
}

void NewKeyPairDialog::OnWorkerDone() {
    // Waiting makes sure run has fully returned before the QThread is deleted.
    worker->wait();
    delete worker;
    worker = nullptr;
    SecureWipe(options.passphrase);
    // SetWorking(false) calls UpdateWarning, which resets the warning text. The error is therefore
    // set after it, or it would be overwritten.
    SetWorking(false);
    if (succeeded) {
        accept();
        return;
    }
    warning->setText(QString::fromStdString(error));
}

// Disables every input and Cancel while working. On the way back, the make button's state is left
// to UpdateWarning's rules, since worker is already null by then.
void NewKeyPairDialog::SetWorking(bool working) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{addressBox, ownerBox, sizeBox, passphraseBox, repeatBox, cancelButton})
        w->setEnabled(!working);
    busy->setVisible(working);
    if (working) warning->setText(QString::fromUtf8(kMakingKeyPair));
    makeButton->setEnabled(!working);
    if (!working) UpdateWarning();
}

// Escape and the close box also come through here, so none of them can close the dialog
// mid-generation.
void NewKeyPairDialog::reject() {
    // The worker writes into this dialog: it is waited for, never abandoned.
    if (worker != nullptr) return;
    QDialog::reject();
}

void NewKeyPairDialog::WipeFields() {
    WipeLineEdit(passphraseBox);
    WipeLineEdit(repeatBox);
}

// The dialog lives on the stack, so its destructor wipes the fields once exec returns.
std::optional<KeyGenResult> NewKeyPairDialog::Make(QWidget* parent, const std::string& keyFolder) {
    NewKeyPairDialog dialog(keyFolder, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Files();
}

}  // namespace kalmo
