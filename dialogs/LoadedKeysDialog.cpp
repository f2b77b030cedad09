/*
 * Builds the modal dialog that lists the loaded private and public keys in two report lists, with
 * the key folder's line and, when a keychain is given, a details panel and a grid of key buttons.
 * Every action that writes key files hands them to KeyFolderWork::reload (or unlock and lock),
 * which rewrites the dialog's own address lists. The dialog then runs LoadMarks, then
 * FillPrivateList and FillPublicList, then FollowSelection. That order keeps the verified marks,
 * the rows and the button states in step. The whole page sits in a scroll area sized to the
 * screen's free room.
 */
#include "dialogs/LoadedKeysDialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <QHBoxLayout>

#include "dialogs/DialogPictures.h"
#include "dialogs/DialogTeardown.h"
#include "dialogs/KeyImportPrompt.h"
#include "dialogs/KeyTrustDialogs.h"
#include "dialogs/NewKeyPairDialog.h"
#include "dialogs/QrCodeDialog.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "platform/AsciiText.h"
#include "platform/Home.h"

namespace kalmo {

namespace {

// A row of a key list: the address (whole in its tooltip, should the
// column cut it) and, for a private key kept locked, the state.
QTreeWidgetItem* AddKeyRow(QTreeWidget* list, const std::string& address, bool locked, const QString& state = {}) {
    // The first column is always the address. A locked row gets the locked word as its second
    // column and ignores state. An unlocked row gets a second column only when state is not empty.
    QStringList columns{QString::fromStdString(address)};
    if (locked) columns << QString::fromLatin1(kLockedState);
    if (!locked && !state.isEmpty()) columns << state;
    auto* item = new QTreeWidgetItem(list, columns);
    item->setToolTip(0, columns.front());
    // The locked flag rides on the row so that SelectedLockedAddress can tell locked rows from
    // unlocked ones with the same address.
    item->setData(0, Qt::UserRole, locked);
    // Reads the icon MakeKeyList stored on the list once. A null icon, when the picture could not
    // be read, leaves rows without an image.
    const QIcon image = list->property("rowImage").value<QIcon>();
    if (!image.isNull()) item->setIcon(0, image);
    return item;
}

// Rows are added without state and unlocked. The constructor replaces them through FillPrivateList
// and FillPublicList when a keychain is given.
void FillKeyList(QTreeWidget* list, const std::vector<std::string>& rows) {
    list->clear();
    for (const std::string& address : rows) AddKeyRow(list, address, false);
}

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, a focused button does not become the dialog's default, so Enter does
    // not press it.
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The room the window manager's frame takes, guessed before the dialog is
// shown from the style's title bar and frame.
QSize GuessedFrame(const QWidget& window) {
    const QStyle* style = window.style();
    // The frame is counted on both sides for the width. The height adds the title bar to the same
    // two frame widths.
    const int border = 2 * style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return QSize(border, border + style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
}

// Six lines: the owner, the size, the fingerprint under its label in two
// halves of eight groups, so that it fits the dialog's width, and whether
// the key was verified.
QString DetailsText(const KeyRecord& key, bool isVerified) {
    const std::string fingerprint = KeyFingerprint(key.key.get());
    // Worked example with a 79-character fingerprint: half is 39, the third line takes characters
    // 0 to 38, and the fourth starts at 40, dropping character 39.
    const std::size_t half = fingerprint.size() / 2;  // the blank between groups 8 and 9
    // The std::min keeps substr from throwing on a short fingerprint. For an empty one, half is 0
    // and the second part starts at 0 and is empty.
    return QString::fromLatin1(kOwnerDetail) + QString::fromStdString(key.owner) + QLatin1Char('\n') +
           QString::fromLatin1(kKeySizeDetail) + QString::number(KeyBits(key.key.get())) +
           QString::fromLatin1(kBitsUnit) + QLatin1Char('\n') + QString::fromLatin1(kFingerprintDetail) +
           QLatin1Char('\n') + QString::fromStdString(fingerprint.substr(0, half)) + QLatin1Char('\n') +
           QString::fromStdString(fingerprint.substr(std::min(half + 1, fingerprint.size()))) + QLatin1Char('\n') +
           QString::fromLatin1(isVerified ? kVerifiedDetail : kNotVerifiedDetail);
}

// A report list of one column. Rows carry their text only; every row shows
// the first image of its strip when the strip could be read.
QTreeWidget* MakeKeyList(QWidget* parent, const char* name, QAbstractItemView::SelectionMode mode,
                         const std::vector<std::string>& rows, const char* imagesPath) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(1);
    list->setHeaderLabels({QString::fromLatin1(kEmailAddressColumn)});
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->header()->setStretchLastSection(true);
    // Wide enough for an ordinary address, and a few rows high under its
    // header (a row is about as high as the header).
    const QFontMetrics metrics = list->fontMetrics();
    list->setMinimumWidth(metrics.averageCharWidth() * kAddressColumns);
    // A row is taken as the header's height, but never smaller than the row image. With a 20-pixel
    // row, the list is at least 80 pixels high plus both frames.
    const int row = std::max(list->header()->sizeHint().height(), kRowImageSize);
    list->setMinimumHeight(row * (kListRows + 1) + 2 * list->frameWidth());
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSortingEnabled(false);
    list->setSelectionMode(mode);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(kRowImageSize, kRowImageSize));

    // The picture is read once for the list, not again for every row.
    list->setProperty("rowImage", QVariant::fromValue(LoadFirstRowImage(QString::fromLatin1(imagesPath))));
    FillKeyList(list, rows);
    return list;
}

// Where the marks taken away as the dialog opened are named, each with both
// fingerprints.
QLabel* MakeMarkWarnings(QWidget* page) {
    auto* label = new QLabel(page);
    label->setObjectName(QStringLiteral("markWarnings"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A list gains a column that marks the keys kept locked or verified.
void AddStateColumn(QTreeWidget* list) {
    list->setColumnCount(2);
    list->setHeaderLabels({QString::fromLatin1(kEmailAddressColumn), QString::fromLatin1(kKeyStateColumn)});
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

}  // namespace

// Everything depending on the keychain is added only when work.keychain is set. The key buttons
// also need a key folder, since the actions they start write files there.
LoadedKeysDialog::LoadedKeysDialog(std::vector<std::string> privateAddresses_,
                                   std::vector<std::string> publicAddresses_, QWidget* parent, std::string keyFolder_,
                                   KeyFolderWork work_)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      privateAddresses(std::move(privateAddresses_)),
      publicAddresses(std::move(publicAddresses_)),
      keyFolder(std::move(keyFolder_)),
      work(std::move(work_)) {
    setWindowTitle(QString::fromLatin1(kLoadedKeysCaption));
    setModal(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(MakeLabel(page, kPrivateKeysLabel));
    privateList = MakeKeyList(page, "privateKeys", QAbstractItemView::ExtendedSelection, privateAddresses,
                              kPrivateKeyRowImagesPath);
    column->addWidget(privateList, 1);
    column->addWidget(MakeLabel(page, kPublicKeysLabel));
    publicList = MakeKeyList(page, "publicKeys", QAbstractItemView::SingleSelection, publicAddresses,
                             kPublicKeyRowImagesPath);
    column->addWidget(publicList, 1);
    if (work.keychain != nullptr) {
        AddStateColumn(privateList);
        AddStateColumn(publicList);
        // Marks are loaded before the lists are refilled, because StateOf reads them to mark rows
        // verified.
        LoadMarks();
        FillPrivateList();
        FillPublicList();
    }
    if (work.keychain != nullptr && !keyFolder.empty()) AddKeyWork(page, column);
    if (!keyFolder.empty()) AddKeyFolderLine(page, column);
    // Called last so that the page's size hint includes every control added above.
    PutOnScrollingPage(page);
}

// The controls sit on a page inside a scroll area: on a screen too small
// for the page (a large scale factor) the dialog fits the free area and
// every control can still be scrolled to.
void LoadedKeysDialog::PutOnScrollingPage(QWidget* page) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page was made without a parent, and the scroll area takes it as its widget.
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    QSize wanted = page->sizeHint().expandedTo(page->minimumSizeHint());
    // The dialog is sized for its parent's screen, or for the primary screen when it has no
    // parent. With no screen at all it simply takes the wanted size.
    const QScreen* shown = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (shown == nullptr) {
        resize(wanted);
        return;
    }
    const QSize room = shown->availableGeometry().size() - GuessedFrame(*this);
    // A side cut short makes room for the scroll bar across it.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Example: a page wanting 500×900 with 1280×700 of room is too tall, so its width grows by the
    // bar (say 16) to 516. The dialog is then cut to 516×700.
    if (wanted.height() > room.height()) wanted.rwidth() += bar;
    if (wanted.width() > room.width()) wanted.rheight() += bar;
    resize(wanted.boundedTo(room));
}

void LoadedKeysDialog::AddKeyWork(QWidget* page, QVBoxLayout* column) {
    details = new QLabel(page);
    details->setObjectName(QStringLiteral("keyDetails"));
    // The owner comes from the key file: never read as markup.
    details->setTextFormat(Qt::PlainText);
    details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the five lines of DetailsText, so that the lists do not jump.
    details->setMinimumHeight(details->fontMetrics().lineSpacing() * kDetailLines);
    column->addWidget(details);
    markWarnings = MakeMarkWarnings(page);
    column->addWidget(markWarnings);
    // Both lists share one handler, and the captured list tells which one changed.
    for (QTreeWidget* list : {privateList, publicList}) {
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this, list] {
            // One selection at a time across both lists: the details are of one key.
            QTreeWidget* other = list == privateList ? publicList : privateList;
            if (!list->selectedItems().isEmpty() && !other->selectedItems().isEmpty()) {
                // Blocking the other list's signals stops its handler from running a second pass
                // of FollowSelection while its selection is cleared.
                const QSignalBlocker quiet(other);
                other->clearSelection();
            }
            FollowSelection();
        });
    }
    auto* buttons = new QGridLayout;
    QPushButton* newKeyPair = MakeButton(page, kNewKeyPairButton, "newKeyPair");
    QPushButton* importKey = MakeButton(page, kImportKeyButton, "importKey");
    QPushButton* copyPublicKey = MakeButton(page, kCopyPublicKeyButton, "copyPublicKey");
    unlockButton = MakeButton(page, kUnlockKeyButton, "unlockKey");
    unlockButton->setToolTip(QString::fromLatin1(kUnlockKeyTip));
    lockButton = MakeButton(page, kLockKeysButton, "lockKeys");
    lockButton->setToolTip(QString::fromLatin1(kLockKeysTip));
    verifyButton = MakeButton(page, kMarkAsVerifiedButton, "markAsVerified");
    verifyButton->setToolTip(QString::fromLatin1(kMarkAsVerifiedTip));
    QPushButton* restore = MakeButton(page, kRestoreKeyButton, "restoreKey");
    restore->setToolTip(QString::fromLatin1(kRestoreKeyTip));
    QPushButton* showQr = MakeButton(page, kShowQrButton, "showQr");
    QPushButton* importQr = MakeButton(page, kImportQrButton, "importQr");
    buttons->addWidget(newKeyPair, 0, 0);
    buttons->addWidget(importKey, 0, 1);
    buttons->addWidget(copyPublicKey, 1, 0);
    buttons->addWidget(unlockButton, 1, 1);
    buttons->addWidget(lockButton, 2, 0);
    buttons->addWidget(verifyButton, 2, 1);
    buttons->addWidget(restore, 3, 0);
    buttons->addWidget(showQr, 3, 1);
    buttons->addWidget(importQr, 4, 0);
    connect(showQr, &QPushButton::clicked, this, &LoadedKeysDialog::ShowSelectedAsQrCode);
    connect(importQr, &QPushButton::clicked, this, &LoadedKeysDialog::ImportFromQrImage);
    column->addLayout(buttons);
    connect(verifyButton, &QPushButton::clicked, this, &LoadedKeysDialog::MarkSelectedVerified);
    connect(restore, &QPushButton::clicked, this, &LoadedKeysDialog::RestoreKey);
    connect(unlockButton, &QPushButton::clicked, this, &LoadedKeysDialog::UnlockSelected);
    connect(lockButton, &QPushButton::clicked, this, &LoadedKeysDialog::LockKeys);
    // Sets the first button states before anything is selected: Unlock and Mark as verified start
    // disabled.
    FollowSelection();
    connect(newKeyPair, &QPushButton::clicked, this, &LoadedKeysDialog::NewKeyPair);
    connect(importKey, &QPushButton::clicked, this, &LoadedKeysDialog::AskImportSource);
    connect(copyPublicKey, &QPushButton::clicked, this, &LoadedKeysDialog::CopyPublicKey);
}

const KeyRecord* LoadedKeysDialog::SelectedKey() const {
    if (work.keychain == nullptr) return nullptr;
    // The private list is checked first, so its selection wins. Only the first selected row of a
    // list counts.
    for (QTreeWidget* list : {privateList, publicList}) {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        if (selected.isEmpty()) continue;
        const std::string address = selected.front()->text(0).toStdString();
        for (const KeyRecord& r : work.keychain->Records()) {
            // The first record with the list's kind and the row's address, compared without case,
            // is returned. A locked row finds one only if an unlocked record shares its address.
            if (r.isPrivate == (list == privateList) && EqualsAsciiNoCase(r.address, address)) return &r;
        }
    }
    return nullptr;
}

QString LoadedKeysDialog::StateOf(const std::string& address, bool isPrivate) const {
    if (work.keychain == nullptr) return {};
    const KeyRecord* key = isPrivate ? work.keychain->FindPrivateKey(address) : work.keychain->FindPublicKey(address);
    // A key is marked verified only when its mark matches the key's current fingerprint. A missing
    // key or a mark for another fingerprint gives an empty column.
    if (key == nullptr || !IsVerified(verified, address, KeyFingerprint(key->key.get()))) return {};
    return QString::fromLatin1(kVerifiedState);
}

void LoadedKeysDialog::LoadMarks() {
    // Cleared first so that no mark from an earlier load survives when there is no marks file or
    // keychain.
    verified = {};
    if (work.marksFile.empty() || work.keychain == nullptr) return;
    std::vector<KnownKey> known;
    // Each record's address is paired with its current fingerprint, so that LoadMarksFor can weigh
    // the stored marks against the keys as they are now.
    for (const KeyRecord& r : work.keychain->Records()) known.push_back({r.address, KeyFingerprint(r.key.get())});
    const FolderMarks marks = LoadMarksFor(work.marksFile, known);
    verified = marks.file.verified;
    // Warnings are appended to markWarningLines. FollowSelection shows every line held so far.
    for (std::string& line : FolderMarksWarnings(marks, work.marksFile)) markWarningLines.push_back(std::move(line));
}

void LoadedKeysDialog::FillPublicList() {
    publicList->clear();
    for (const std::string& address : publicAddresses) AddKeyRow(publicList, address, false, StateOf(address, false));
}

void LoadedKeysDialog::FillPrivateList() {
    privateList->clear();
    for (const std::string& address : privateAddresses) AddKeyRow(privateList, address, false, StateOf(address, true));
    if (work.keychain == nullptr) return;
    // Locked keys come from the keychain, not from privateAddresses, and are added after the
    // unlocked rows.
    for (const LockedKey& key : work.keychain->LockedKeys()) AddKeyRow(privateList, key.address, true);
}

QString LoadedKeysDialog::SelectedLockedAddress() const {
    const QList<QTreeWidgetItem*> selected = privateList->selectedItems();
    // With extended selection, several rows may be selected. The first locked one in selection
    // order is returned, and an empty string means none is.
    for (const QTreeWidgetItem* item : selected)
        if (item->data(0, Qt::UserRole).toBool()) return item->text(0);
    return {};
}

void LoadedKeysDialog::FollowSelection() {
    if (details != nullptr) ShowDetails();
    if (unlockButton != nullptr) unlockButton->setEnabled(work.unlock && !SelectedLockedAddress().isEmpty());
    // Only reached when AddKeyWork made the button, which requires a keychain, so the keychain is
    // not null here. Lock is enabled whenever any private key is unlocked, whatever is selected.
    if (lockButton != nullptr) lockButton->setEnabled(work.lock && work.keychain->HoldsUnlockedPrivateKey());
    // Marking needs both a marks file and a key found for the selection.
    if (verifyButton != nullptr) verifyButton->setEnabled(!work.marksFile.empty() && SelectedKey() != nullptr);
    if (markWarnings != nullptr) {
        QStringList lines;
        for (const std::string& line : markWarningLines) lines << QString::fromStdString(line);
        markWarnings->setText(lines.join(QLatin1Char('\n')));
        markWarnings->setVisible(!lines.isEmpty());
    }
}

void LoadedKeysDialog::UnlockSelected() {
    const QString address = SelectedLockedAddress();
    if (address.isEmpty() || !work.unlock) return;
    // The callback rewrites privateAddresses in place. The list is rebuilt from it, which drops
    // the selection, and FollowSelection then updates the buttons.
    work.unlock(address.toStdString(), privateAddresses);
    FillPrivateList();
    FollowSelection();
}

void LoadedKeysDialog::LockKeys() {
    if (!work.lock) return;
    work.lock(privateAddresses);
    FillPrivateList();
    FollowSelection();
}

void LoadedKeysDialog::ShowDetails() {
    const KeyRecord* key = SelectedKey();
    if (key == nullptr) {
        details->setText(QString());
        return;
    }
    details->setText(DetailsText(*key, IsVerified(verified, key->address, KeyFingerprint(key->key.get()))));
}

void LoadedKeysDialog::MarkSelectedVerified() {
    const KeyRecord* key = SelectedKey();
    if (key == nullptr || work.marksFile.empty()) return;
    // The key stays selected, its details showing the mark.
    QTreeWidget* list = !privateList->selectedItems().isEmpty() ? privateList : publicList;
    // The row number is taken before the refill, because clearing the lists deletes the items. The
    // same row is selected again afterwards if it still exists.
    const int row = list->indexOfTopLevelItem(list->currentItem());
    // A refused or cancelled check returns here, leaving the marks and the lists unchanged.
    if (!AskToMarkVerified(this, *key, work.marksFile)) return;
    LoadMarks();
    FillPrivateList();
    FillPublicList();
    // The key's own row is selected again only when the list still has that many rows.
    if (row >= 0 && row < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(row));
    FollowSelection();
}

void LoadedKeysDialog::ShowSelectedAsQrCode() {
    const KeyRecord* key = SelectedKey();
    const std::string text = key != nullptr ? PublicKeyFileText(*key) : std::string();
    if (text.empty()) {
        QMessageBox::information(this, QString::fromLatin1(kLoadedKeysCaption), QString::fromLatin1(kSelectKeyFirst));
        return;
    }
    // The caption is the owner followed by the address in angle brackets.
    ShowQrCode(this, key->owner + " <" + key->address + ">", text, KeyFingerprint(key->key.get()), key->address);
}

void LoadedKeysDialog::ImportFromQrImage() {
    // The kalmo qualifier calls the free function of this name, not this member.
    const std::string written = kalmo::ImportFromQrImage(this, keyFolder);
    if (!written.empty()) Reload({written});
}

void LoadedKeysDialog::RestoreKey() {
    const std::vector<std::string> written = RestoreKeyFromFile(this, keyFolder);
    if (!written.empty()) Reload(written);
}

// Nothing happens without paths or a reload callback. After a reload the marks are read again, so
// new or changed keys are weighed against them.
void LoadedKeysDialog::Reload(const std::vector<std::string>& paths) {
    if (paths.empty() || !work.reload) return;
    work.reload(paths, privateAddresses, publicAddresses);
    LoadMarks();
    FillPrivateList();
    FillPublicList();
    FollowSelection();
}

void LoadedKeysDialog::NewKeyPair() {
    const std::optional<KeyGenResult> made = NewKeyPairDialog::Make(this, keyFolder);
    if (!made) return;
    // The public and private files are both handed to one reload.
    Reload({made->publicPath, made->privatePath});
    std::string address;
    bool isPrivate = false;
    // The backup is offered only when the private file's name gives an address.
    if (Keychain::ParseKeyFileName(made->privatePath, address, isPrivate)) OfferBackup(this, keyFolder, address);
}

void LoadedKeysDialog::AskImportSource() {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kImportKeyCaption),
                    QString::fromLatin1(kImportSourceQuestion), QMessageBox::Cancel, this);
    QAbstractButton* fromClipboard =
        box.addButton(QString::fromLatin1(kImportFromClipboardButton), QMessageBox::AcceptRole);
    QAbstractButton* fromFile = box.addButton(QString::fromUtf8(kImportFromFileButton), QMessageBox::AcceptRole);
    box.exec();
    // Cancel, or closing the box, matches neither button, so nothing is imported.
    if (box.clickedButton() == fromClipboard) ImportFromClipboard();
    if (box.clickedButton() == fromFile) ImportFromFile();
}

void LoadedKeysDialog::ImportFromClipboard() {
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    // The view points into the QByteArray, which outlives the call.
    const std::string written =
        ImportKeyText(this, std::string_view(text.constData(), static_cast<std::size_t>(text.size())), keyFolder);
    if (!written.empty()) Reload({written});
}

void LoadedKeysDialog::ImportFromFile() {
    const QString path = QFileDialog::getOpenFileName(this, QString::fromLatin1(kImportKeyCaption), QString(),
                                                      QString::fromLatin1(kPublicKeyFilesFilter));
    if (path.isEmpty()) return;
    const std::string written = ImportKeyFile(this, path.toStdString(), keyFolder);
    if (!written.empty()) Reload({written});
}

void LoadedKeysDialog::CopyPublicKey() {
    const KeyRecord* key = SelectedKey();
    const std::string text = key != nullptr ? PublicKeyFileText(*key) : std::string();
    if (text.empty()) {
        QMessageBox::information(this, QString::fromLatin1(kLoadedKeysCaption), QString::fromLatin1(kSelectKeyFirst));
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kLoadedKeysCaption),
                    QString::fromLatin1(kPublicKeyCopied) + QLatin1Char('\n') +
                        QString::fromStdString(KeyFingerprint(key->key.get())),
                    QMessageBox::Ok, this);
    // Plain text keeps the fingerprint from being read as markup, and it can be selected for
    // copying.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

LoadedKeysDialog::~LoadedKeysDialog() { LetGoOfChildren(*this); }

void LoadedKeysDialog::AddKeyFolderLine(QWidget* page, QVBoxLayout* column) {
    const QString folder = QString::fromStdString(keyFolder);
    // With no keys at all, the line reads as guidance on where key files go, not as a plain folder
    // label.
    const bool none = privateAddresses.empty() && publicAddresses.empty();
    const QString lead = QString::fromLatin1(none ? kNoKeysKeyFolderLabel : kKeyFolderLabel);
    auto* line = new QLabel(page);
    line->setObjectName(QStringLiteral("keyFolder"));
    line->setTextFormat(Qt::PlainText);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setToolTip(folder);
    // A long path is shortened in its middle: its start and the folder's own
    // name stay, and the tooltip holds it whole.
    const QFontMetrics metrics = line->fontMetrics();
    // Example: with 7-pixel characters, 56 columns give 392 pixels. A lead 84 pixels wide leaves
    // 308 for the folder. The std::max keeps at least one character's width even when the lead
    // fills the line.
    const int room = metrics.averageCharWidth() * kFolderLineColumns - metrics.horizontalAdvance(lead);
    line->setText(lead + metrics.elidedText(folder, Qt::ElideMiddle, std::max(room, metrics.averageCharWidth())));
    column->addWidget(line);

    QPushButton* open = MakeButton(page, kOpenKeyFolderButton, "openKeyFolder");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(open);
    column->addLayout(row);
    connect(open, &QPushButton::clicked, this, &LoadedKeysDialog::OpenKeyFolder);
}

void LoadedKeysDialog::OpenKeyFolder() {
    // The folder of a new user does not exist until a key is made or saved there.
    if (MakePrivateDirectories(keyFolder) == 0 &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(keyFolder))))
        return;
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kLoadedKeysCaption),
                    QString::fromLatin1(kKeyFolderNotOpened) + QLatin1Char('\n') + QString::fromStdString(keyFolder),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void LoadedKeysDialog::Show(QWidget* parent, const std::vector<std::string>& privateAddresses,
                            const std::vector<std::string>& publicAddresses, const std::string& keyFolder,
                            KeyFolderWork work) {
    // The dialog lives on the stack, so exec blocks until it is closed and the dialog is destroyed
    // on return.
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, parent, keyFolder, std::move(work));
    dialog.exec();
}

}  // namespace kalmo
