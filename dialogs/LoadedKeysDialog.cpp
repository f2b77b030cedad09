#include "dialogs/LoadedKeysDialog.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include "dialogs/DialogPictures.h"
#include "platform/Home.h"
#include "widgets/DialogUnits.h"

namespace kalmo {

namespace {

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

    const QIcon image = LoadFirstRowImage(QString::fromLatin1(imagesPath));
    for (const std::string& address : rows) {
        auto* item = new QTreeWidgetItem(list, QStringList{QString::fromStdString(address)});
        if (!image.isNull()) item->setIcon(0, image);
    }
    return list;
}

}  // namespace

LoadedKeysDialog::LoadedKeysDialog(std::vector<std::string> privateAddresses_,
                                   std::vector<std::string> publicAddresses_, QWidget* parent, std::string keyFolder_)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      privateAddresses(std::move(privateAddresses_)),
      publicAddresses(std::move(publicAddresses_)),
      keyFolder(std::move(keyFolder_)) {
    setWindowTitle(QString::fromLatin1(kLoadedKeysCaption));
    setFixedSize(DluSize(216, keyFolder.empty() ? 214 : 250));
    setModal(true);

    auto* privateLabel = new QLabel(QString::fromLatin1(kPrivateKeysLabel), this);
    privateLabel->setGeometry(DluRect(8, 10, 132, 8));
    privateList = MakeKeyList(this, "privateKeys", DluRect(7, 22, 202, 81), QAbstractItemView::ExtendedSelection,
                              privateAddresses, kPrivateKeyRowImagesPath);

    auto* publicLabel = new QLabel(QString::fromLatin1(kPublicKeysLabel), this);
    publicLabel->setGeometry(DluRect(7, 113, 132, 8));
    publicList = MakeKeyList(this, "publicKeys", DluRect(7, 126, 202, 81), QAbstractItemView::SingleSelection,
                             publicAddresses, kPublicKeyRowImagesPath);
    if (!keyFolder.empty()) AddKeyFolderLine();
}

LoadedKeysDialog::~LoadedKeysDialog() = default;

void LoadedKeysDialog::AddKeyFolderLine() {
    const QString folder = QString::fromStdString(keyFolder);
    const bool none = privateAddresses.empty() && publicAddresses.empty();
    const QString lead = QString::fromLatin1(none ? kNoKeysKeyFolderLabel : kKeyFolderLabel);
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("keyFolder"));
    line->setGeometry(DluRect(7, 213, 202, 10));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setToolTip(folder);
    // A long path is shortened in its middle: its start and the folder's own
    // name stay, and the tooltip holds it whole.
    const QFontMetrics metrics = line->fontMetrics();
    line->setText(lead + metrics.elidedText(folder, Qt::ElideMiddle, line->width() - metrics.horizontalAdvance(lead)));

    auto* open = new QPushButton(QString::fromLatin1(kOpenKeyFolderButton), this);
    open->setObjectName(QStringLiteral("openKeyFolder"));
    open->setGeometry(DluRect(139, 228, 70, 14));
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
                            const std::vector<std::string>& publicAddresses, const std::string& keyFolder) {
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, parent, keyFolder);
    dialog.exec();
}

}  // namespace kalmo
