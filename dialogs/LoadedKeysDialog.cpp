#include "dialogs/LoadedKeysDialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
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

#include "dialogs/DialogPictures.h"
#include "dialogs/KeyImportPrompt.h"
#include "dialogs/NewKeyPairDialog.h"
#include "keys/AsciiText.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "platform/Home.h"
#include "widgets/DialogUnits.h"

namespace kalmo {

namespace {

void FillKeyList(QTreeWidget* list, const std::vector<std::string>& rows) {
    list->clear();
    const QIcon image = LoadFirstRowImage(list->property("images").toString());
    for (const std::string& address : rows) {
        auto* item = new QTreeWidgetItem(list, QStringList{QString::fromStdString(address)});
        if (!image.isNull()) item->setIcon(0, image);
    }
}

QPushButton* MakeButton(QWidget* parent, const char* text, const char* name, QRect where) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(where);
    button->setAutoDefault(false);
    return button;
}

// Five lines: the owner, the size, and the fingerprint under its label in
// two halves of eight groups, so that it fits the dialog's width.
QString DetailsText(const KeyRecord& key) {
    const std::string fingerprint = KeyFingerprint(key.key.get());
    const std::size_t half = fingerprint.size() / 2;  // the blank between groups 8 and 9
    return QString::fromLatin1(kOwnerDetail) + QString::fromStdString(key.owner) + QLatin1Char('\n') +
           QString::fromLatin1(kKeySizeDetail) + QString::number(KeyBits(key.key.get())) +
           QString::fromLatin1(kBitsUnit) + QLatin1Char('\n') + QString::fromLatin1(kFingerprintDetail) +
           QLatin1Char('\n') + QString::fromStdString(fingerprint.substr(0, half)) + QLatin1Char('\n') +
           QString::fromStdString(fingerprint.substr(std::min(half + 1, fingerprint.size())));
}

// A report list of one column. Rows carry their text only; every row shows
// the first image of its strip when the strip could be read.
QTreeWidget* MakeKeyList(QWidget* parent, const char* name, QRect where, QAbstractItemView::SelectionMode mode,
                         const std::vector<std::string>& rows, const char* imagesPath) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(where);
    list->setColumnCount(1);
    list->setHeaderLabels({QString::fromLatin1(kEmailAddressColumn)});
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, kEmailAddressColumnWidth);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSortingEnabled(false);
    list->setSelectionMode(mode);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(kRowImageSize, kRowImageSize));

    list->setProperty("images", QString::fromLatin1(imagesPath));
    FillKeyList(list, rows);
    return list;
}

}  // namespace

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
    const bool withWork = work.keychain != nullptr && !keyFolder.empty();
    const QSize full = DluSize(216, withWork ? 336 : keyFolder.empty() ? 214 : 250);
    setModal(true);

    auto* privateLabel = new QLabel(QString::fromLatin1(kPrivateKeysLabel), this);
    privateLabel->setGeometry(DluRect(8, 10, 132, 8));
    privateList = MakeKeyList(this, "privateKeys", DluRect(7, 22, 202, 81), QAbstractItemView::ExtendedSelection,
                              privateAddresses, kPrivateKeyRowImagesPath);

    auto* publicLabel = new QLabel(QString::fromLatin1(kPublicKeysLabel), this);
    publicLabel->setGeometry(DluRect(7, 113, 132, 8));
    publicList = MakeKeyList(this, "publicKeys", DluRect(7, 126, 202, 81), QAbstractItemView::SingleSelection,
                             publicAddresses, kPublicKeyRowImagesPath);
    if (withWork) AddKeyWork();
    if (!keyFolder.empty()) AddKeyFolderLine(withWork ? 299 : 213);
    PutOnScrollingPage(full);
}

void LoadedKeysDialog::PutOnScrollingPage(QSize full) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    page->setFixedSize(full);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool hidden = child->isHidden();
        child->setParent(page);
        child->setHidden(hidden);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    resize(full);
}

// Within the screen's free area, less the frame the window manager adds; a
// side cut short makes room for the scroll bar across it.
void LoadedKeysDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QScreen* shown = screen();
    if (shown == nullptr) return;
    const QRect free = shown->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize full = findChild<QScrollArea*>()->widget()->size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize room(free.width() - frame.width(), free.height() - frame.height());
    QSize fitted = full.boundedTo(room);
    if (fitted.height() < full.height()) fitted.setWidth(std::min(full.width() + bar, room.width()));
    if (fitted.width() < full.width()) fitted.setHeight(std::min(full.height() + bar, room.height()));
    setMaximumSize(fitted.expandedTo(full));
    if (fitted != size()) resize(fitted);
    QRect placed = frameGeometry();
    placed.setSize(fitted + frame);
    if (!free.contains(placed)) {
        placed.moveLeft(
            std::clamp(placed.left(), free.left(), std::max(free.left(), free.right() + 1 - placed.width())));
        placed.moveTop(std::clamp(placed.top(), free.top(), std::max(free.top(), free.bottom() + 1 - placed.height())));
        move(placed.topLeft());
    }
}

void LoadedKeysDialog::AddKeyWork() {
    details = new QLabel(this);
    details->setObjectName(QStringLiteral("keyDetails"));
    details->setGeometry(DluRect(7, 211, 202, 46));
    details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QTreeWidget* list : {privateList, publicList}) {
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this, list] {
            // One selection at a time across both lists: the details are of one key.
            QTreeWidget* other = list == privateList ? publicList : privateList;
            if (!list->selectedItems().isEmpty() && !other->selectedItems().isEmpty()) {
                const QSignalBlocker quiet(other);
                other->clearSelection();
            }
            ShowDetails();
        });
    }
    connect(MakeButton(this, kNewKeyPairButton, "newKeyPair", DluRect(7, 262, 99, 14)), &QPushButton::clicked, this,
            &LoadedKeysDialog::NewKeyPair);
    connect(MakeButton(this, kImportKeyButton, "importKey", DluRect(110, 262, 99, 14)), &QPushButton::clicked, this,
            &LoadedKeysDialog::AskImportSource);
    connect(MakeButton(this, kCopyPublicKeyButton, "copyPublicKey", DluRect(7, 279, 99, 14)), &QPushButton::clicked,
            this, &LoadedKeysDialog::CopyPublicKey);
}

const KeyRecord* LoadedKeysDialog::SelectedKey() const {
    if (work.keychain == nullptr) return nullptr;
    for (QTreeWidget* list : {privateList, publicList}) {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        if (selected.isEmpty()) continue;
        const std::string address = selected.front()->text(0).toStdString();
        for (const KeyRecord& r : work.keychain->Records()) {
            if (r.isPrivate == (list == privateList) && EqualsAsciiNoCase(r.address, address)) return &r;
        }
    }
    return nullptr;
}

void LoadedKeysDialog::ShowDetails() {
    const KeyRecord* key = SelectedKey();
    details->setText(key != nullptr ? DetailsText(*key) : QString());
}

void LoadedKeysDialog::Reload(const std::vector<std::string>& paths) {
    if (paths.empty() || !work.reload) return;
    work.reload(paths, privateAddresses, publicAddresses);
    FillKeyList(privateList, privateAddresses);
    FillKeyList(publicList, publicAddresses);
    ShowDetails();
}

void LoadedKeysDialog::NewKeyPair() {
    const std::optional<KeyGenResult> made = NewKeyPairDialog::Make(this, keyFolder);
    if (made) Reload({made->publicPath, made->privatePath});
}

void LoadedKeysDialog::AskImportSource() {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kImportKeyCaption),
                    QString::fromLatin1(kImportSourceQuestion), QMessageBox::Cancel, this);
    QAbstractButton* fromClipboard =
        box.addButton(QString::fromLatin1(kImportFromClipboardButton), QMessageBox::AcceptRole);
    QAbstractButton* fromFile = box.addButton(QString::fromUtf8(kImportFromFileButton), QMessageBox::AcceptRole);
    box.exec();
    if (box.clickedButton() == fromClipboard) ImportFromClipboard();
    if (box.clickedButton() == fromFile) ImportFromFile();
}

void LoadedKeysDialog::ImportFromClipboard() {
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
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
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

LoadedKeysDialog::~LoadedKeysDialog() = default;

void LoadedKeysDialog::AddKeyFolderLine(int top) {
    const QString folder = QString::fromStdString(keyFolder);
    const bool none = privateAddresses.empty() && publicAddresses.empty();
    const QString lead = QString::fromLatin1(none ? kNoKeysKeyFolderLabel : kKeyFolderLabel);
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("keyFolder"));
    line->setGeometry(DluRect(7, top, 202, 10));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setToolTip(folder);
    // A long path is shortened in its middle: its start and the folder's own
    // name stay, and the tooltip holds it whole.
    const QFontMetrics metrics = line->fontMetrics();
    line->setText(lead + metrics.elidedText(folder, Qt::ElideMiddle, line->width() - metrics.horizontalAdvance(lead)));

    auto* open = new QPushButton(QString::fromLatin1(kOpenKeyFolderButton), this);
    open->setObjectName(QStringLiteral("openKeyFolder"));
    open->setGeometry(DluRect(139, top + 15, 70, 14));
    open->setAutoDefault(false);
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
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void LoadedKeysDialog::Show(QWidget* parent, const std::vector<std::string>& privateAddresses,
                            const std::vector<std::string>& publicAddresses, const std::string& keyFolder,
                            KeyFolderWork work) {
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, parent, keyFolder, std::move(work));
    dialog.exec();
}

}  // namespace kalmo
