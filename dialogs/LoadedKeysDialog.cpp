#include "dialogs/LoadedKeysDialog.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include "dialogs/DialogPictures.h"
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
                                   std::vector<std::string> publicAddresses_, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      privateAddresses(std::move(privateAddresses_)),
      publicAddresses(std::move(publicAddresses_)) {
    setWindowTitle(QString::fromLatin1(kLoadedKeysCaption));
    setFixedSize(DluSize(216, 214));
    setModal(true);

    auto* privateLabel = new QLabel(QString::fromLatin1(kPrivateKeysLabel), this);
    privateLabel->setGeometry(DluRect(8, 10, 132, 8));
    privateList = MakeKeyList(this, "privateKeys", DluRect(7, 22, 202, 81), QAbstractItemView::ExtendedSelection,
                              privateAddresses, kPrivateKeyRowImagesPath);

    auto* publicLabel = new QLabel(QString::fromLatin1(kPublicKeysLabel), this);
    publicLabel->setGeometry(DluRect(7, 113, 132, 8));
    publicList = MakeKeyList(this, "publicKeys", DluRect(7, 126, 202, 81), QAbstractItemView::SingleSelection,
                             publicAddresses, kPublicKeyRowImagesPath);
}

LoadedKeysDialog::~LoadedKeysDialog() = default;

void LoadedKeysDialog::Show(QWidget* parent, const std::vector<std::string>& privateAddresses,
                            const std::vector<std::string>& publicAddresses) {
    LoadedKeysDialog dialog(privateAddresses, publicAddresses, parent);
    dialog.exec();
}

}  // namespace kalmo
