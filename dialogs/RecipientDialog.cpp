#include "dialogs/RecipientDialog.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVariant>
#include <algorithm>

#include "dialogs/DialogPictures.h"
#include "dialogs/DialogTeardown.h"
#include "keys/KeyAddress.h"
#include "platform/AsciiText.h"

namespace kalmo {

namespace {

// A domain key's row says what choosing it means: whoever holds that key
// reads the message, for any address of the domain.
QString RowText(const std::string& address) {
    QString shown = QString::fromStdString(address);
    if (IsDomainKeyAddress(address)) shown += QString::fromLatin1(kDomainKeyRowNote);
    return shown;
}

// The list's least size: characters of an address, and rows.
constexpr int kAddressColumns = 40;
constexpr int kListRows = 6;

}  // namespace

RecipientDialog::RecipientDialog(std::vector<std::string> candidates, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      addresses(std::move(candidates)) {
    setWindowTitle(QString::fromLatin1(kRecipientCaption));
    setModal(true);

    picture = AddDialogEmblem(this);

    addressList = new QListWidget(this);
    addressList->setObjectName(QStringLiteral("addressList"));
    // Wide enough for an ordinary address, and a few rows high.
    const QFontMetrics metrics = addressList->fontMetrics();
    addressList->setMinimumSize(metrics.averageCharWidth() * kAddressColumns, metrics.lineSpacing() * kListRows);
    addressList->setSelectionMode(QAbstractItemView::MultiSelection);
    addressList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Each row remembers which candidate it shows, so that the choice hands
    // back the caller's own bytes even where they are not valid UTF-8 and
    // the shown text is only an approximation. The rows stand in alphabetical
    // order regardless of letter case; equal ones in the order given.
    std::vector<std::size_t> order(addresses.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return LessAsciiNoCase(addresses[a], addresses[b]); });
    for (std::size_t i : order) {
        auto* item = new QListWidgetItem(RowText(addresses[i]), addressList);
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(i));
    }
    connect(addressList, &QListWidget::itemSelectionChanged, this, &RecipientDialog::OnSelectionChanged);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setDefault(true);
    okButton->setEnabled(false);
    connect(okButton, &QPushButton::clicked, this, &RecipientDialog::accept);

    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &RecipientDialog::reject);

    // The emblem at the left; beside it the list, and under the list the
    // buttons.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout;
    column->addWidget(addressList, 1);
    column->addLayout(buttons);
    auto* root = new QHBoxLayout(this);
    if (picture != nullptr) root->addWidget(picture, 0, Qt::AlignTop);
    root->addLayout(column, 1);

    addressList->setFocus();
}

RecipientDialog::~RecipientDialog() { LetGoOfChildren(*this); }

std::optional<std::vector<std::string>> RecipientDialog::Choose(QWidget* parent,
                                                                const std::vector<std::string>& candidates) {
    RecipientDialog dialog(candidates, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.addresses;
}

void RecipientDialog::accept() {
    QModelIndexList selected = addressList->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    if (selected.size() > static_cast<qsizetype>(kMaxRecipients))
        selected.resize(static_cast<qsizetype>(kMaxRecipients));

    std::vector<std::string> chosen;
    chosen.reserve(static_cast<std::size_t>(selected.size()));
    for (const QModelIndex& index : selected)
        chosen.push_back(addresses[addressList->item(index.row())->data(Qt::UserRole).toULongLong()]);
    addresses = std::move(chosen);
    QDialog::accept();
}

void RecipientDialog::OnSelectionChanged() { okButton->setEnabled(addressList->selectionModel()->hasSelection()); }

}  // namespace kalmo
