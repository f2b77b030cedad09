#include "dialogs/PassphraseDialog.h"

#include <QByteArray>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/DialogPictures.h"
#include "dialogs/DialogTeardown.h"
#include "keys/PassphraseLimit.h"
#include "platform/Platform.h"
#include "widgets/DialogUnits.h"

namespace kalmo {

static_assert(kMaxPassphraseBytes == 4096, "the dialog's texts name the passphrase limit");

namespace {

// The fields are as wide as about 34 average characters of the dialog font.
constexpr int kFieldCharacters = 34;

QLineEdit* MakeField(QWidget* parent, const char* name, const char* accessibleName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(QString::fromLatin1(accessibleName));
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * kFieldCharacters);
    return field;
}

// The key, shown whole: as wide as its text up to half the width of the
// screen it opens on, and wrapped over more lines beyond that, as high as
// its lines. A word longer than a line (a long address) breaks where it
// must. Read-only plain text, selectable to be read out.
QTextEdit* MakeKeyField(QWidget* parent, const std::string& keyText) {
    auto* field = new QTextEdit(parent);
    field->setObjectName(QStringLiteral("keyField"));
    field->setAccessibleName(QString::fromLatin1(kPassphraseKeyLabel));
    field->setReadOnly(true);
    field->setAcceptRichText(false);
    field->setTabChangesFocus(true);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // From the key file: never read as markup.
    field->setPlainText(QString::fromStdString(keyText));
    QTextDocument* document = field->document();
    const int frame = 2 * field->frameWidth();
    const QFontMetrics metrics = field->fontMetrics();
    int width = metrics.horizontalAdvance(field->toPlainText()) + metrics.averageCharWidth() + frame +
                static_cast<int>(std::ceil(2 * document->documentMargin()));
    if (const QScreen* screen = field->screen()) width = std::min(width, screen->availableGeometry().width() / 2);
    width = std::max(width, metrics.averageCharWidth() * kFieldCharacters);
    field->setFixedWidth(width);
    document->setTextWidth(width - frame);
    field->setFixedHeight(static_cast<int>(std::ceil(document->size().height())) + frame);
    return field;
}

// The line that says why the passphrase is asked (hidden when why is null)
// and the key field's label, above the field.
QLayout* MakeKeyHead(QDialog* dialog, QWidget* keyField, const char* why) {
    auto* reasonLine = new QLabel(why != nullptr ? QString::fromUtf8(why) : QString(), dialog);
    reasonLine->setObjectName(QStringLiteral("reasonLine"));
    reasonLine->setWordWrap(true);
    reasonLine->setVisible(why != nullptr);
    auto* keyLabel = new QLabel(QString::fromLatin1(kPassphraseKeyLabel), dialog);
    keyLabel->setBuddy(keyField);
    auto* head = new QVBoxLayout;
    head->addWidget(reasonLine);
    if (why != nullptr) head->addSpacing(DluToPixelsY(4));
    head->addWidget(keyLabel);
    return head;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(DluToPixelsX(50));
    return button;
}

}  // namespace

// Overwrites the field's text where it lies and then empties the field. The
// field shares its text buffer with the copy text() returns, so writing
// through that copy reaches the field's own characters (and the characters
// the field records for undo while clearing are zeros by then).
// Text that came from a literal lies in read-only memory and holds no secret.
void WipeLineEdit(QLineEdit* field) {
    QString text = field->text();
    if (!text.isEmpty() && text.data_ptr().isMutable())
        SecureWipe(const_cast<QChar*>(text.constData()), sizeof(QChar) * static_cast<std::size_t>(text.size()));
    field->setText(QString());
}

PassphraseDialog::PassphraseDialog(const std::string& keyText, QWidget* parent, bool retry, const char* why)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromLatin1(kPassphraseCaption));
    setModal(true);

    picture = AddDialogEmblem(this);
    keyField = MakeKeyField(this, keyText);
    QLayout* keyHead = MakeKeyHead(this, keyField, why);

    auto* passphraseLabel = new QLabel(QString::fromLatin1(kPassphraseLabel), this);
    retryLine = new QLabel(QString::fromLatin1(kWrongPassphraseLine), this);
    retryLine->setObjectName(QStringLiteral("retryLine"));
    QFont bold = retryLine->font();
    bold.setBold(true);
    retryLine->setFont(bold);
    retryLine->setVisible(retry);

    // Both fields share one place; only the one in use is visible.
    maskedField = MakeField(this, "maskedField", kPassphraseLabel);
    maskedField->setEchoMode(QLineEdit::Password);
    plainField = MakeField(this, "plainField", kPassphraseLabel);
    plainField->setEchoMode(QLineEdit::Normal);
    plainField->hide();
    passphraseLabel->setBuddy(maskedField);

    hideTypingBox = new QCheckBox(QString::fromLatin1(kHideTypingLabel), this);
    hideTypingBox->setObjectName(QStringLiteral("hideTyping"));
    hideTypingBox->setChecked(true);
    hideTyping = true;
    connect(hideTypingBox, &QCheckBox::toggled, this, &PassphraseDialog::OnHideTypingToggled);

    QPushButton* okButton = MakeButton(this, "ok", QStringLiteral("OK"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &PassphraseDialog::accept);
    QPushButton* cancelButton = MakeButton(this, "cancel", QStringLiteral("Cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &PassphraseDialog::reject);

    LayOut(keyHead, passphraseLabel, okButton, cancelButton);

    setTabOrder(keyField, maskedField);
    setTabOrder(maskedField, plainField);
    setTabOrder(plainField, hideTypingBox);
    setTabOrder(hideTypingBox, okButton);
    setTabOrder(okButton, cancelButton);

    maskedField->setFocus();

    // Centred on the screen, not on the parent; a set position also keeps
    // QDialog from moving it over the parent when shown.
    adjustSize();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void PassphraseDialog::LayOut(QLayout* keyHead, QWidget* passphraseLabel, QWidget* okButton, QWidget* cancelButton) {
    // The emblem on the left, the key and the passphrase to its right, and
    // the buttons along the bottom under the fields; the check box sits
    // under the emblem.
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setContentsMargins(DluToPixelsX(7), DluToPixelsY(7), DluToPixelsX(7), DluToPixelsY(7));
    grid->setHorizontalSpacing(DluToPixelsX(10));
    grid->addWidget(picture, 0, 0, 5, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(keyHead, 0, 1);
    grid->addWidget(keyField, 1, 1);
    grid->addItem(new QSpacerItem(0, DluToPixelsY(4)), 2, 1);
    grid->addWidget(passphraseLabel, 3, 1);
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->addWidget(retryLine);
    fieldColumn->addWidget(maskedField);
    fieldColumn->addWidget(plainField);
    grid->addLayout(fieldColumn, 4, 1, Qt::AlignBottom);
    grid->addWidget(hideTypingBox, 5, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 5, 1);
    grid->setRowMinimumHeight(5, DluToPixelsY(20));
}

PassphraseDialog::~PassphraseDialog() {
    LetGoOfChildren(*this);
    WipeFields();
    SecureWipe(passphrase.data(), passphrase.size());
}

std::optional<std::string> PassphraseDialog::Ask(QWidget* parent, const std::string& keyText, bool retry,
                                                 const char* why) {
    std::optional<std::string> result;
    PassphraseDialog dialog(keyText, parent, retry, why);
    if (dialog.exec() == QDialog::Accepted) result.emplace(dialog.passphrase);
    return result;
}

void PassphraseDialog::accept() {
    SecureWipe(passphrase.data(), passphrase.size());
    QByteArray bytes = FieldInUse()->text().toUtf8();
    if (static_cast<std::size_t>(bytes.size()) > kMaxPassphraseBytes) {
        SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
        retryLine->setText(QString::fromLatin1(kPassphraseTooLongLine));
        retryLine->setVisible(true);
        FieldInUse()->setFocus();
        return;
    }
    passphrase.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    QDialog::accept();
}

void PassphraseDialog::done(int result) {
    WipeFields();
    QDialog::done(result);
}

// Once, as it appears: the dialog is what the program waits for.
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

QLineEdit* PassphraseDialog::FieldInUse() const { return hideTyping ? maskedField : plainField; }

void PassphraseDialog::WipeFields() {
    WipeLineEdit(maskedField);
    WipeLineEdit(plainField);
}

}  // namespace kalmo
