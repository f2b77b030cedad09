/*
 * Builds the modal recipient picker: the constructor makes the filter box, the list (MakeList,
 * then AddRows), the hidden "Sign as" row and the shape row, then sizes the window. AddRows sorts
 * indexes into the caller's rows rather than the rows, and stores each index in its item. RowOf
 * maps any item back to its RecipientRow, and every address handed out goes through it. The filter
 * box holds the keyboard and eventFilter passes navigation and Space on to the list. Every
 * itemChanged re-runs RefreshOk, and accept stores the choice that Choose and ChooseAndSign return
 * after exec.
 */
#include "dialogs/RecipientDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "armour/BlockParts.h"
#include "dialogs/DialogPictures.h"
#include "dialogs/DialogTeardown.h"
#include "keys/KeyAddress.h"
#include "platform/AsciiText.h"

namespace kalmo {

namespace {

QString Latin(const char* text) { return QString::fromLatin1(text); }

// Names and addresses come from key files: control characters are shown as
// marks, never passed to the list's drawing.
QString Shown(const std::string& bytes) {
    // Works on UTF-16 units after UTF-8 decoding, so each control or format unit becomes one
    // U+FFFD while letters and marks stay untouched.
    QString text = QString::fromStdString(bytes);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QChar(0xFFFD);
    return text;
}

QString RowText(const RecipientRow& row) {
    QString shown;
    if (row.self) {
        shown = Latin(kSelfRowText).arg(Shown(row.address));
    } else if (!row.owner.empty()) {
        shown = Shown(row.owner) + QStringLiteral(" <") + Shown(row.address) + QLatin1Char('>');
    } else {
        shown = Shown(row.address);
    }
    if (IsDomainKeyAddress(row.address)) shown += Latin(kDomainKeyRowNote);
    if (!row.unusable.empty()) shown += Latin(kUnusableRowNote).arg(Shown(row.unusable));
    return shown;
}

// The last two groups of the fingerprint: enough to tell keys apart in a list.
QString ShortFingerprint(const std::string& fingerprint) {
    // Example: "0123 4567 89AB CDEF" (19 characters) keeps its right 9, "89AB CDEF"; a fingerprint
    // of 9 characters or fewer, empty included, is returned whole.
    constexpr std::size_t kShortChars = 9;  // "89AB CDEF"
    const QString whole = QString::fromStdString(fingerprint);
    return whole.size() > static_cast<qsizetype>(kShortChars) ? whole.right(kShortChars) : whole;
}

// The order of the list: own keys, the recent recipients (latest first),
// then the rest by address without regard to case.
bool ComesBefore(const RecipientRow& a, const RecipientRow& b) {
    // Self decides first, so a self row precedes every other row even when the other is recent.
    // Among recent rows a lower index wins, 0 before 2. Rows whose addresses tie
    // case-insensitively compare equal here, and stable_sort in AddRows keeps them in the caller's
    // order.
    if (a.self != b.self) return a.self;
    const bool aRecent = a.recent >= 0;
    const bool bRecent = b.recent >= 0;
    if (aRecent != bRecent) return aRecent;
    if (aRecent && a.recent != b.recent) return a.recent < b.recent;
    return LessAsciiNoCase(a.address, b.address);
}

// The list's least size: characters of a row, and rows.
constexpr int kListColumns = 68;
// Multiplied in MakeList by the list font's average character width and line spacing.
constexpr int kListRows = 8;

}  // namespace

// CustomizeWindowHint limits the title bar to the hints listed: title, system menu and close
// button.
RecipientDialog::RecipientDialog(std::vector<RecipientRow> given, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      rows(std::move(given)) {
    setWindowTitle(Latin(kRecipientCaption));
    setModal(true);
    picture = AddDialogEmblem(this);

    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setPlaceholderText(Latin(kRecipientFilterHint));
    filter->setClearButtonEnabled(true);
    // Sends the filter box's key presses through eventFilter first.
    filter->installEventFilter(this);
    auto* filterLabel = new QLabel(Latin(kRecipientFilterLabel), this);
    filterLabel->setBuddy(filter);

    MakeList();
    AddRows();
    connect(list, &QTreeWidget::itemChanged, this, &RecipientDialog::RefreshOk);
    connect(filter, &QLineEdit::textChanged, this, &RecipientDialog::OnFilter);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &RecipientDialog::accept);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &RecipientDialog::reject);
    RefreshOk();

    // The emblem at the left; beside it the filter, the list, and under the
    // list the buttons.
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filter, 1);
    // Created hidden; only OfferSigners with at least one offer shows this box and its label.
    signAs = new QComboBox(this);
    signAs->setObjectName(QStringLiteral("signAs"));
    signAs->setToolTip(Latin(kSignAsTip));
    signLabel = new QLabel(Latin(kSignAsLabel), this);
    signLabel->setBuddy(signAs);
    auto* signRow = new QHBoxLayout;
    signRow->addWidget(signLabel);
    signRow->addWidget(signAs, 1);
    signLabel->hide();
    signAs->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout;
    column->addLayout(filterRow);
    column->addWidget(list, 1);
    column->addLayout(signRow);
    // MakeShapeRow creates compact, split and partChars, which SetShape and Shape dereference, so
    // it has to run in the constructor.
    column->addLayout(MakeShapeRow());
    column->addLayout(buttons);
    auto* root = new QHBoxLayout(this);
    if (picture != nullptr) root->addWidget(picture, 0, Qt::AlignTop);
    root->addLayout(column, 1);
    // Runs after the layout is complete, so sizeHint counts every widget.
    OpenWideEnough();

    filter->setFocus();
}

// The least size fits an ordinary row; the dialog opens as wide as its rows'
// whole text needs, as far as the screen allows.
void RecipientDialog::OpenWideEnough() {
    // Width the list needs to show every column whole: both frame edges, a scroll bar, and each
    // section after a one-time fit to its contents.
    int wanted = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list->header()->resizeSections(QHeaderView::ResizeToContents);
    for (int column = 0; column < kColumnCount; ++column) wanted += list->header()->sectionSize(column);
    const QSize least = sizeHint();
    // Adds to the dialog's hint only what the list needs beyond its minimum. Example: hint 560,
    // list minimum 476, wanted 700 gives 784.
    const int width = least.width() + std::max(0, wanted - list->minimumWidth());
    // Without a parent, the screen the dialog itself is on.
    const QScreen* shown = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    // Never more than three quarters of the screen: a long row shows whole
    // on hover.
    const int most = std::max(least.width(), shown->availableGeometry().width() * 3 / 4);
    // The height stays at the hint; only the width grows. Example: on a screen 1920 wide the cap
    // is 1440, so 784 stands.
    resize(std::min(width, most), least.height());
}

RecipientDialog::~RecipientDialog() { LetGoOfChildren(*this); }

// Compact, and split into parts of a size in the range parts take; the size
// box is for the split only.
QLayout* RecipientDialog::MakeShapeRow() {
    compact = new QCheckBox(Latin(kCompactBox), this);
    compact->setObjectName(QStringLiteral("compact"));
    compact->setToolTip(Latin(kCompactTip));
    split = new QCheckBox(Latin(kSplitBox), this);
    split->setObjectName(QStringLiteral("split"));
    split->setToolTip(Latin(kSplitTip));
    partChars = new QSpinBox(this);
    partChars->setObjectName(QStringLiteral("partChars"));
    // QSpinBox clamps setValue into this range, so SetShape brings an out-of-range part size
    // inside it.
    partChars->setRange(static_cast<int>(kMinPartChars), static_cast<int>(kMaxPartChars));
    partChars->setSingleStep(100);
    partChars->setToolTip(Latin(kSplitTip));
    // Starts disabled; the toggled connection keeps it in step with the split box, including when
    // SetShape ticks split.
    partChars->setEnabled(false);
    connect(split, &QCheckBox::toggled, partChars, &QSpinBox::setEnabled);
    auto* unit = new QLabel(Latin(kSplitUnit), this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Latin(kBlockShapeLabel), this));
    row->addWidget(compact);
    row->addSpacing(fontMetrics().averageCharWidth() * 2);
    row->addWidget(split);
    row->addWidget(partChars);
    row->addWidget(unit);
    row->addStretch(1);
    return row;
}

void RecipientDialog::SetShape(const BlockShape& shape) {
    compact->setChecked(shape.compact);
    split->setChecked(shape.split);
    partChars->setValue(shape.partChars);
}

// Braced in BlockShape's field order: compact, split, partChars.
BlockShape RecipientDialog::Shape() const { return {compact->isChecked(), split->isChecked(), partChars->value()}; }

// The tick box and the row's text stretch; the key's size, fingerprint and
// verified mark take what they need.
void RecipientDialog::MakeList() {
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("recipientList"));
    list->setColumnCount(kColumnCount);
    QStringList headers;
    for (const char* header : kRecipientHeaders) headers << Latin(header);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without this the Verified column would take the spare width; the Recipient column stretches
    // instead.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(kColumnRecipient, QHeaderView::Stretch);
    // Relies on the enum order: every column after kColumnRecipient fits its contents.
    for (int column = kColumnSize; column < kColumnCount; ++column)
        list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    const QFontMetrics metrics = list->fontMetrics();
    list->setMinimumSize(metrics.averageCharWidth() * kListColumns, metrics.lineSpacing() * kListRows);
}

// Each item remembers which row it shows, so that the choice hands back the
// caller's own bytes even where they are not valid UTF-8 and the shown text
// is only an approximation.
void RecipientDialog::AddRows() {
    // Sorting indexes leaves rows in the caller's order, so the index stored in each item stays
    // valid for the dialog's life.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return ComesBefore(rows[a], rows[b]);
    });
    for (const std::size_t i : order) {
        const RecipientRow& row = rows[i];
        auto* item = new QTreeWidgetItem(list);
        // The row's index in rows, which RowOf reads back.
        item->setData(kColumnRecipient, Qt::UserRole, QVariant::fromValue<qulonglong>(i));
        item->setText(kColumnRecipient, RowText(row));
        item->setToolTip(kColumnRecipient, RowText(row));
        // A size of 0 or less leaves the Bits cell empty.
        if (row.bits > 0) item->setText(kColumnSize, Latin(kBitsText).arg(row.bits));
        item->setText(kColumnFingerprint, ShortFingerprint(row.fingerprint));
        item->setToolTip(kColumnFingerprint, QString::fromStdString(row.fingerprint));
        item->setText(kColumnVerified, row.verified ? QString::fromUtf8(kVerifiedMark) : QString());
        item->setToolTip(kColumnVerified, Latin(row.verified ? kVerifiedTip : kNotVerifiedTip));
        const bool usable = row.unusable.empty();
        // An unusable row gets no flags at all, so it is drawn disabled and cannot be selected or
        // ticked.
        item->setFlags(usable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        // An unusable row always starts unticked, even when the caller asked for a tick.
        item->setCheckState(kColumnRecipient, usable && row.ticked ? Qt::Checked : Qt::Unchecked);
    }
    // With no rows this is null and no item is current.
    list->setCurrentItem(list->topLevelItem(0));
}

const RecipientRow& RecipientDialog::RowOf(const QTreeWidgetItem* item) const {
    return rows[static_cast<std::size_t>(item->data(kColumnRecipient, Qt::UserRole).toULongLong())];
}

std::optional<std::vector<std::string>> RecipientDialog::Choose(QWidget* parent, std::vector<RecipientRow> rows) {
    RecipientDialog dialog(std::move(rows), parent);
    // chosen is filled only by accept, so a cancelled dialog gives nullopt and never a partial
    // choice.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen;
}

std::optional<RecipientChoice> RecipientDialog::ChooseAndSign(QWidget* parent, std::vector<RecipientRow> rows,
                                                              const std::vector<SignerOffer>& signers,
                                                              const std::string& preferred,
                                                              const BlockShape& shape) {
    RecipientDialog dialog(std::move(rows), parent);
    // Both are set before exec so the dialog opens with them.
    dialog.OfferSigners(signers, preferred);
    dialog.SetShape(shape);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return RecipientChoice{dialog.chosen, dialog.SelectedSigner(), dialog.Shape()};
}

void RecipientDialog::OfferSigners(const std::vector<SignerOffer>& offers, const std::string& preferred) {
    signers = offers;
    signAs->clear();
    for (const SignerOffer& offer : signers) signAs->addItem(QString::fromStdString(offer.label));
    // "Don't sign" sits at index signers.size() and is the default selection.
    signAs->addItem(Latin(kDontSign));
    int selected = static_cast<int>(signers.size());
    for (std::size_t i = 0; i < signers.size(); ++i)
        if (!preferred.empty() && EqualsAsciiNoCase(signers[i].address, preferred)) selected = static_cast<int>(i);
    signAs->setCurrentIndex(selected);
    signLabel->setVisible(!signers.empty());
    signAs->setVisible(!signers.empty());
}

std::string RecipientDialog::SelectedSigner() const {
    // "Don't sign" (index signers.size()) and no selection (-1) both fall outside signers and give
    // an empty string.
    const int at = signAs->currentIndex();
    return at >= 0 && static_cast<std::size_t>(at) < signers.size() ? signers[static_cast<std::size_t>(at)].address
                                                                     : std::string();
}

std::vector<std::string> RecipientDialog::ShownAddresses() const {
    std::vector<std::string> shown;
    // Every row in list order, including rows the filter has hidden.
    for (int i = 0; i < list->topLevelItemCount(); ++i) shown.push_back(RowOf(list->topLevelItem(i)).address);
    return shown;
}

std::vector<std::string> RecipientDialog::TickedAddresses() const {
    std::vector<std::string> ticked;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        // A ticked row stays ticked while the filter hides it, so it still counts for OK and for
        // the choice.
        if (item->checkState(kColumnRecipient) == Qt::Checked) ticked.push_back(RowOf(item).address);
    }
    return ticked;
}

void RecipientDialog::SetTicked(const std::string& address, bool ticked) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        // Compares bytes exactly, not case-insensitively, and goes through every row, so duplicate
        // addresses all change. Untickable rows are skipped, and each change fires itemChanged and
        // so RefreshOk.
        if (RowOf(item).address == address && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(kColumnRecipient, ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void RecipientDialog::accept() {
    std::vector<std::string> ticked = TickedAddresses();
    // With nothing ticked the dialog stays open; this covers Enter as well as a click.
    if (ticked.empty()) return;
    // Keeps the first 260 in list order and drops the rest.
    if (ticked.size() > kMaxRecipients) ticked.resize(kMaxRecipients);
    chosen = std::move(ticked);
    QDialog::accept();
}

// Runs on every itemChanged, text changes included, and scans all rows each time.
void RecipientDialog::RefreshOk() { okButton->setEnabled(!TickedAddresses().empty()); }

void RecipientDialog::OnFilter(const QString& text) {
    // Matches against the recipient column's whole text, so the self, domain-key and unusable
    // notes match too. Spaces at the ends are ignored, and an empty text shows every row.
    const QString wanted = text.trimmed();
    QTreeWidgetItem* firstShown = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const bool shown = wanted.isEmpty() || item->text(kColumnRecipient).contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && firstShown == nullptr) firstShown = item;
    }
    QTreeWidgetItem* current = list->currentItem();
    // The current row moves only when it is gone or hidden. When nothing matches, firstShown is
    // null and no row is current.
    if (current == nullptr || current->isHidden()) list->setCurrentItem(firstShown);
}

void RecipientDialog::ToggleCurrent() {
    QTreeWidgetItem* item = list->currentItem();
    // Hidden, missing or untickable rows are left alone, so Space never ticks a row the user
    // cannot see.
    if (item == nullptr || item->isHidden() || !(item->flags() & Qt::ItemIsUserCheckable)) return;
    const bool ticked = item->checkState(kColumnRecipient) == Qt::Checked;
    item->setCheckState(kColumnRecipient, ticked ? Qt::Unchecked : Qt::Checked);
}

// The filter box keeps typing; the keys that move through a list, and
// Space, go to the list.
bool RecipientDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            // Consumed, so the space never reaches the filter text.
            case Qt::Key_Space:
                ToggleCurrent();
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The same key event goes to the list, which moves its current row. Returning true
                // keeps the filter box from handling the key as well.
                QApplication::sendEvent(list, event);
                return true;
            default: break;
        }
    }
    // Every other key, and every other event, takes the ordinary path.
    return QDialog::eventFilter(watched, event);
}

}  // namespace kalmo
