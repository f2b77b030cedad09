#include "dialogs/PassphraseDialog.h"

#include <QByteArray>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "dialogs/DialogPictures.h"
#include "platform/Platform.h"
#include "widgets/DialogUnits.h"

namespace kalmo {

namespace {

constexpr int kFrontTimerMs = 1000;

QLineEdit* MakeField(QWidget* parent, const char* name, QRect where) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(where);
    return field;
}

}  // namespace

void WipeLineEdit(QLineEdit* field) {
    QString text = field->text();
    if (!text.isEmpty() && text.data_ptr().isMutable())
        SecureWipe(const_cast<QChar*>(text.constData()), sizeof(QChar) * static_cast<std::size_t>(text.size()));
    field->setText(QString());
}

PassphraseDialog::PassphraseDialog(const std::string& keyText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QString::fromLatin1(kPassphraseCaption));
    setFixedSize(DluSize(221, 109));
    setModal(true);

    picture = AddDialogEmblem(this, DluRect(7, 9, 47, 55));

    auto* keyLabel = new QLabel(QString::fromLatin1(kPassphraseKeyLabel), this);
    keyLabel->setGeometry(DluRect(71, 8, 75, 8));

    keyField = MakeField(this, "keyField", DluRect(71, 22, 135, 14));
    keyField->setReadOnly(true);
    keyField->setText(QString::fromStdString(keyText));
    keyField->setCursorPosition(0);

    auto* passphraseLabel = new QLabel(QString::fromLatin1(kPassphraseLabel), this);
    passphraseLabel->setGeometry(DluRect(71, 43, 49, 8));

    // Both fields lie in the same place; only the one in use is visible.
    maskedField = MakeField(this, "maskedField", DluRect(71, 57, 135, 14));
    maskedField->setEchoMode(QLineEdit::Password);
    plainField = MakeField(this, "plainField", DluRect(71, 57, 135, 14));
    plainField->setEchoMode(QLineEdit::Normal);
    plainField->hide();

    hideTypingBox = new QCheckBox(QString::fromLatin1(kHideTypingLabel), this);
    hideTypingBox->setObjectName(QStringLiteral("hideTyping"));
    // The template measured the label in a smaller font than ours; the box
    // may grow into the free space left of OK rather than clip its label.
    const QRect boxPlace = DluRect(12, 85, 50, 10);
    const int roomLeftOfOk = DluRect(71, 83, 50, 14).left() - boxPlace.left() - 2;
    hideTypingBox->setGeometry(boxPlace.x(), boxPlace.y(),
                               std::clamp(hideTypingBox->sizeHint().width(), boxPlace.width(), roomLeftOfOk),
                               boxPlace.height());
    hideTypingBox->setChecked(true);
    hideTyping = true;
    connect(hideTypingBox, &QCheckBox::toggled, this, &PassphraseDialog::OnHideTypingToggled);

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setGeometry(DluRect(71, 83, 50, 14));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &PassphraseDialog::accept);

    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setGeometry(DluRect(156, 83, 50, 14));
    connect(cancelButton, &QPushButton::clicked, this, &PassphraseDialog::reject);

    setTabOrder(keyField, maskedField);
    setTabOrder(maskedField, plainField);
    setTabOrder(plainField, hideTypingBox);
    setTabOrder(hideTypingBox, okButton);
    setTabOrder(okButton, cancelButton);

    maskedField->setFocus();

    // Centred on the screen, not on the parent; a set position also keeps
    // QDialog from moving it over the parent when shown.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    frontTimer = new QTimer(this);
    frontTimer->setInterval(kFrontTimerMs);
    connect(frontTimer, &QTimer::timeout, this, &PassphraseDialog::OnTimerTick);
    frontTimer->start();
}

PassphraseDialog::~PassphraseDialog() {
    frontTimer->stop();
    WipeFields();
    SecureWipe(passphrase.data(), passphrase.size());
}

std::optional<std::string> PassphraseDialog::Ask(QWidget* parent, const std::string& keyText) {
    std::optional<std::string> result;
    PassphraseDialog dialog(keyText, parent);
    if (dialog.exec() == QDialog::Accepted) result.emplace(dialog.passphrase);
    return result;
}

void PassphraseDialog::accept() {
    frontTimer->stop();
    SecureWipe(passphrase.data(), passphrase.size());
    QByteArray bytes = FieldInUse()->text().toUtf8();
    passphrase.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    QDialog::accept();
}

void PassphraseDialog::done(int result) {
    frontTimer->stop();
    WipeFields();
    QDialog::done(result);
}

void PassphraseDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
    FieldInUse()->setFocus();
}

void PassphraseDialog::OnHideTypingToggled(bool checked) {
    hideTyping = checked;
    QLineEdit* from = checked ? plainField : maskedField;
    QLineEdit* to = checked ? maskedField : plainField;
    // A deep copy: wiping the field left behind must not reach the text of
    // the field taking over. setText leaves the cursor at the end.
    const QString text = from->text();
    to->setText(QString(text.constData(), text.size()));
    // The hidden field's text is never read again (the next switch copies
    // the other way), so no second copy of the secret is kept in it.
    WipeLineEdit(from);
    from->hide();
    to->show();
    to->setFocus();
}

void PassphraseDialog::OnTimerTick() {
    raise();
    activateWindow();
    FieldInUse()->setFocus();
}

QLineEdit* PassphraseDialog::FieldInUse() const { return hideTyping ? maskedField : plainField; }

void PassphraseDialog::WipeFields() {
    WipeLineEdit(maskedField);
    WipeLineEdit(plainField);
}

}  // namespace kalmo
