#include "dialogs/RecipientDialog.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <random>

#include "ModalDriver.h"
#include "support/NamedFont.h"

namespace kalmo {
namespace {

using Addresses = std::vector<std::string>;
using Rows = std::vector<RecipientRow>;

struct Parts {
    QLineEdit* filter;
    QTreeWidget* list;
    QPushButton* ok;
    QPushButton* cancel;
};

Parts Find(QDialog* d) {
    Parts p{d->findChild<QLineEdit*>("filter"), d->findChild<QTreeWidget*>("recipientList"),
            d->findChild<QPushButton*>("ok"), d->findChild<QPushButton*>("cancel")};
    EXPECT_TRUE(p.filter && p.list && p.ok && p.cancel);
    return p;
}

Rows Plain(const Addresses& addresses) {
    Rows rows;
    for (const std::string& address : addresses) {
        rows.emplace_back();
        rows.back().address = address;
    }
    return rows;
}

// The rows' first column as shown, the hidden ones left out.
Addresses Shown(QTreeWidget* list) {
    Addresses rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (!list->topLevelItem(i)->isHidden()) rows.push_back(list->topLevelItem(i)->text(0).toStdString());
    return rows;
}

QTreeWidgetItem* RowShowing(QTreeWidget* list, const std::string& text) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).toStdString() == text) return list->topLevelItem(i);
    ADD_FAILURE() << text;
    return nullptr;
}

// A user's click on the tick box of the row that shows text, or on its text.
void Click(QTreeWidget* list, const std::string& text, bool onTickBox) {
    QTreeWidgetItem* item = RowShowing(list, text);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    const QRect row = list->visualItemRect(item);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = row;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    const QPoint at = onTickBox ? box.center() : QPoint(row.left() + row.width() / 2, row.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

std::optional<Addresses> ChooseDriven(Rows rows, const std::function<void(QDialog*, const Parts&)>& drive) {
    std::optional<Addresses> result = Addresses{"not asked"};
    test::RunModal([&] { result = RecipientDialog::Choose(nullptr, rows); }, [&](QDialog* d) { drive(d, Find(d)); });
    return result;
}

// Own keys first, then the recent recipients latest first, then the rest
// sorted without regard to case (duplicates kept); the choice comes back
// in the list's order.
TEST(RecipientDialog, OwnKeysThenRecentThenTheRestSorted) {
    Rows rows = Plain({"zed@example.com", "Bob@example.org", "alice@example.com", "bob@example.net",
                       "carol@example.net", "alice@example.com"});
    rows.push_back(Plain({"me@example.com"}).front());
    rows.back().self = true;
    rows.back().ticked = true;
    rows[4].recent = 1;  // carol
    rows[0].recent = 0;  // zed, the latest
    rows[1].owner = "Bob Example";
    auto result = ChooseDriven(rows, [](QDialog* d, const Parts& p) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Select recipient(s)...");
        EXPECT_EQ(Shown(p.list), (Addresses{"Me (me@example.com)", "zed@example.com", "carol@example.net",
                                            "alice@example.com", "alice@example.com", "bob@example.net",
                                            "Bob Example <Bob@example.org>"}));
        EXPECT_TRUE(p.ok->isEnabled());  // the copy for oneself is ticked
        EXPECT_TRUE(p.ok->isDefault());
        EXPECT_EQ(d->focusWidget(), p.filter);
        Click(p.list, "Bob Example <Bob@example.org>", true);
        Click(p.list, "zed@example.com", true);
        p.ok->click();
    });
    EXPECT_EQ(result, (Addresses{"me@example.com", "zed@example.com", "Bob@example.org"}));
}

// A click on a row's text only makes it current; its tick box ticks, and
// unticking the last one disables OK again.
TEST(RecipientDialog, OnlyTheTickBoxTicks) {
    auto result = ChooseDriven(Plain({"a@example.com", "b@example.com"}), [](QDialog*, const Parts& p) {
        EXPECT_FALSE(p.ok->isEnabled());
        Click(p.list, "b@example.com", false);
        EXPECT_EQ(p.list->currentItem()->text(0), QStringLiteral("b@example.com"));
        EXPECT_EQ(p.list->currentItem()->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(p.ok->isEnabled());
        Click(p.list, "b@example.com", true);
        EXPECT_TRUE(p.ok->isEnabled());
        Click(p.list, "b@example.com", true);
        EXPECT_FALSE(p.ok->isEnabled());
        p.cancel->click();
    });
    EXPECT_EQ(result, std::nullopt);
}

// The whole choice made from the keyboard: type to narrow, arrows to move,
// Space to tick, Enter to accept; Enter with nothing ticked keeps it open.
TEST(RecipientDialog, FilterAndKeyboard) {
    Rows rows = Plain({"anna@example.com", "bob@example.org", "bert@example.net", "carl@example.com"});
    rows[3].owner = "Bobby Carl";
    auto result = ChooseDriven(rows, [](QDialog* d, const Parts& p) {
        QTest::keyClick(p.filter, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible());

        QTest::keyClicks(p.filter, "BO");
        EXPECT_EQ(Shown(p.list), (Addresses{"bob@example.org", "Bobby Carl <carl@example.com>"}));
        EXPECT_EQ(p.list->currentItem()->text(0), QStringLiteral("bob@example.org"));
        QTest::keyClick(p.filter, Qt::Key_Down);
        QTest::keyClick(p.filter, Qt::Key_Space);
        EXPECT_EQ(p.filter->text(), QStringLiteral("BO"));  // Space ticks rather than types
        QTest::keyClick(p.filter, Qt::Key_Up);
        QTest::keyClick(p.filter, Qt::Key_Space);
        QTest::keyClick(p.filter, Qt::Key_Space);  // and unticks

        p.filter->clear();
        EXPECT_EQ(Shown(p.list).size(), 4u);
        QTest::keyClicks(p.filter, "nobody");
        EXPECT_TRUE(Shown(p.list).empty());
        QTest::keyClick(p.filter, Qt::Key_Space);  // no row: nothing happens
        QTest::keyClick(p.filter, Qt::Key_Return);
    });
    EXPECT_EQ(result, Addresses{"carl@example.com"});
}

// What a row tells of its key: size, the short fingerprint with the whole on
// hover, the verified mark, and for a key that cannot carry a message, why,
// greyed out and never ticked.
TEST(RecipientDialog, RowsTellTheirKeys) {
    const std::string fingerprint = "0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567 89AB CDEF";
    Rows rows = Plain({"ann@example.com", "tiny@example.com", "@example.com"});
    rows[0].bits = 4096;
    rows[0].fingerprint = fingerprint;
    rows[0].verified = true;
    rows[1].bits = 512;
    rows[1].unusable = "is smaller than 2048 bits";
    rows[1].ticked = true;
    auto result = ChooseDriven(rows, [&](QDialog* d, const Parts& p) {
        QTreeWidgetItem* ann = RowShowing(p.list, "ann@example.com");
        ASSERT_NE(ann, nullptr);
        EXPECT_EQ(ann->text(RecipientDialog::kColumnSize), QStringLiteral("4096"));
        EXPECT_EQ(ann->text(RecipientDialog::kColumnFingerprint), QStringLiteral("89AB CDEF"));
        EXPECT_EQ(ann->toolTip(RecipientDialog::kColumnFingerprint).toStdString(), fingerprint);
        EXPECT_FALSE(ann->text(RecipientDialog::kColumnVerified).isEmpty());

        const std::string tinyText = "tiny@example.com  (cannot carry a message: the key is smaller than 2048 bits)";
        QTreeWidgetItem* tiny = RowShowing(p.list, tinyText);
        ASSERT_NE(tiny, nullptr);
        EXPECT_FALSE(tiny->flags() & Qt::ItemIsEnabled);
        EXPECT_EQ(tiny->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(tiny->text(RecipientDialog::kColumnVerified).isEmpty());
        auto* dialog = static_cast<RecipientDialog*>(d);
        dialog->SetTicked("tiny@example.com", true);
        EXPECT_TRUE(dialog->TickedAddresses().empty());

        ASSERT_NE(RowShowing(p.list, std::string("@example.com") + kDomainKeyRowNote), nullptr);
        dialog->SetTicked("@example.com", true);
        p.ok->click();
    });
    EXPECT_EQ(result, Addresses{"@example.com"});
}

// Addresses are bytes from file names; the choice hands back exactly those,
// also where they are not UTF-8 and the list can only show an approximation.
// A name's control characters are shown as marks.
TEST(RecipientDialog, ReturnsTheCandidateBytesUnchangedAndShowsNoControls) {
    const std::string latin1 = "caf\xE9@example.com";
    Rows rows = Plain({"zed@example.com", latin1});
    rows[0].owner = "Zed\x1b[31m\nRed";
    auto result = ChooseDriven(rows, [&](QDialog* d, const Parts& p) {
        for (int i = 0; i < p.list->topLevelItemCount(); ++i) {
            for (const QChar c : p.list->topLevelItem(i)->text(0))
                EXPECT_NE(c.category(), QChar::Other_Control) << p.list->topLevelItem(i)->text(0).toStdString();
        }
        static_cast<RecipientDialog*>(d)->SetTicked(latin1, true);
        p.ok->click();
    });
    EXPECT_EQ(result, Addresses{latin1});
}

TEST(RecipientDialog, ReturnsAtMost260InListOrder) {
    Addresses candidates;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "r%03d@example.com", i);
        candidates.push_back(name);
    }
    Addresses sorted = candidates;
    std::shuffle(candidates.begin(), candidates.end(), std::mt19937(7));

    auto result = ChooseDriven(Plain(candidates), [&](QDialog* d, const Parts& p) {
        for (const std::string& address : candidates) static_cast<RecipientDialog*>(d)->SetTicked(address, true);
        p.ok->click();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Addresses(sorted.begin(), sorted.begin() + kMaxRecipients));
}

// Run also under each named monospace font, at scale 1.5 and 2 and with a
// 144-dpi font (tests/gui's CMakeLists.txt): the buttons show their whole
// text, the list shows rows of an ordinary address, and the dialog fits the
// screen's free area.
TEST(RecipientDialog, NoTextIsCutAndTheDialogFitsTheScreen) {
    test::ExpectNamedMonospace();
    Rows rows = Plain({"alice.example@example.com", "bob@example.org"});
    rows[0].bits = 4096;
    rows[0].fingerprint = "0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567 89AB CDEF";
    RecipientDialog dialog(rows);
    dialog.show();
    ASSERT_TRUE(test::WaitFor([&] { return dialog.isVisible(); }, 5000));
    const Parts p = Find(&dialog);
    for (QPushButton* button : {p.ok, p.cancel})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    const QFontMetrics metrics = p.list->fontMetrics();
    EXPECT_GE(p.list->header()->sectionSize(0), metrics.horizontalAdvance(QStringLiteral("alice.example@example.com")));
    EXPECT_GE(p.list->viewport()->height(), 2 * metrics.lineSpacing());
    const QRect free = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.width(), free.width());
    EXPECT_LE(dialog.height(), free.height());
    EXPECT_FALSE(p.ok->geometry().intersects(p.list->geometry()));
}

}  // namespace
}  // namespace kalmo
