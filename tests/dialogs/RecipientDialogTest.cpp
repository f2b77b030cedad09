#include "dialogs/RecipientDialog.h"

#include <gtest/gtest.h>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <random>

#include "ModalDriver.h"
#include "support/NamedFont.h"

namespace kalmo {
namespace {

using Addresses = std::vector<std::string>;

struct Parts {
    QListWidget* list;
    QPushButton* ok;
    QPushButton* cancel;
};

Parts Find(QDialog* d) {
    Parts p{d->findChild<QListWidget*>("addressList"), d->findChild<QPushButton*>("ok"),
            d->findChild<QPushButton*>("cancel")};
    EXPECT_TRUE(p.list && p.ok && p.cancel);
    return p;
}

Addresses Shown(QListWidget* list) {
    Addresses rows;
    for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
    return rows;
}

// A user's click on the row that shows text (the first such row).
void ClickRow(QListWidget* list, const char* text) {
    const auto found = list->findItems(QString::fromLatin1(text), Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text;
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

std::optional<Addresses> ChooseDriven(const Addresses& candidates,
                                      const std::function<void(QDialog*, const Parts&)>& drive) {
    std::optional<Addresses> result = Addresses{"not asked"};
    test::RunModal([&] { result = RecipientDialog::Choose(nullptr, candidates); },
                   [&](QDialog* d) { drive(d, Find(d)); });
    return result;
}

// Candidates arrive in load order; the list shows them sorted without regard
// to case, keeps duplicates, and the choice comes back in list order.
TEST(RecipientDialog, ShowsSortedAndReturnsTheChoiceInListOrder) {
    const Addresses candidates{"zed@example.com",   "Bob@example.org",   "alice@example.com", "bob@example.net",
                               "carol@example.net", "alice@example.com", "bob@example.org"};
    auto result = ChooseDriven(candidates, [](QDialog* d, const Parts& p) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Select recipient(s)...");
        EXPECT_EQ(Shown(p.list),
                  (Addresses{"alice@example.com", "alice@example.com", "bob@example.net", "Bob@example.org",
                             "bob@example.org", "carol@example.net", "zed@example.com"}));
        EXPECT_EQ(p.list->selectionMode(), QAbstractItemView::MultiSelection);
        EXPECT_FALSE(p.ok->isEnabled());
        EXPECT_TRUE(p.ok->isDefault());

        ClickRow(p.list, "zed@example.com");
        ClickRow(p.list, "carol@example.net");
        ClickRow(p.list, "Bob@example.org");
        EXPECT_TRUE(p.ok->isEnabled());
        p.ok->click();
    });
    EXPECT_EQ(result, (Addresses{"Bob@example.org", "carol@example.net", "zed@example.com"}));
}

TEST(RecipientDialog, DeselectingEverythingDisablesOkAgain) {
    auto result = ChooseDriven({"a@example.com", "b@example.com"}, [](QDialog*, const Parts& p) {
        ClickRow(p.list, "a@example.com");
        ClickRow(p.list, "b@example.com");
        EXPECT_TRUE(p.ok->isEnabled());
        ClickRow(p.list, "a@example.com");
        EXPECT_TRUE(p.ok->isEnabled());
        ClickRow(p.list, "b@example.com");
        EXPECT_FALSE(p.ok->isEnabled());
        p.cancel->click();
    });
    EXPECT_EQ(result, std::nullopt);
}

// Neither Enter nor a programmatic accept closes the dialog on an empty
// selection; only then does Enter accept.
TEST(RecipientDialog, NothingSelectedKeepsItOpen) {
    auto result = ChooseDriven({"a@example.com", "b@example.com"}, [](QDialog* d, const Parts& p) {
        QTest::keyClick(p.list, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        d->accept();
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible());

        ClickRow(p.list, "b@example.com");
        QTest::keyClick(p.list, Qt::Key_Return);
    });
    EXPECT_EQ(result, (Addresses{"b@example.com"}));
}

// Addresses are bytes from file names; the choice hands back exactly those,
// also where they are not UTF-8 and the list can only show an approximation.
TEST(RecipientDialog, ReturnsTheCandidateBytesUnchanged) {
    const std::string latin1 = "caf\xE9@example.com";
    auto result = ChooseDriven({"zed@example.com", latin1}, [](QDialog*, const Parts& p) {
        p.list->item(0)->setSelected(true);
        p.ok->click();
    });
    EXPECT_EQ(result, Addresses{latin1});
}

// A domain key's row says what it is, so nobody picks it for one person
// unawares; the choice still hands back the key's own address.
TEST(RecipientDialog, ADomainKeyRowSaysWhatItIs) {
    const std::string domainRow = std::string("@example.com") + kDomainKeyRowNote;
    auto result = ChooseDriven({"bob@example.org", "@example.com", "@x@example.com"}, [&](QDialog*, const Parts& p) {
        EXPECT_EQ(Shown(p.list), (Addresses{domainRow, "@x@example.com", "bob@example.org"}));
        ClickRow(p.list, domainRow.c_str());
        p.ok->click();
    });
    EXPECT_EQ(result, Addresses{"@example.com"});
}

TEST(RecipientDialog, CancelLeavesTheCandidates) {
    const Addresses candidates{"zed@example.com", "alice@example.com"};
    RecipientDialog dialog(candidates);
    test::RunModal([&] { EXPECT_EQ(dialog.exec(), QDialog::Rejected); },
                   [](QDialog* d) {
                       Parts p = Find(d);
                       ClickRow(p.list, "alice@example.com");
                       QTest::keyClick(p.list, Qt::Key_Escape);
                   });
    EXPECT_EQ(dialog.Addresses(), candidates);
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

    auto result = ChooseDriven(candidates, [](QDialog*, const Parts& p) {
        p.list->selectAll();
        EXPECT_TRUE(p.ok->isEnabled());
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
    RecipientDialog dialog({"alice.example@example.com", "bob@example.org"});
    dialog.show();
    ASSERT_TRUE(test::WaitFor([&] { return dialog.isVisible(); }, 5000));
    const Parts p = Find(&dialog);
    for (QPushButton* button : {p.ok, p.cancel})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    const QFontMetrics metrics = p.list->fontMetrics();
    EXPECT_GE(p.list->viewport()->width(), metrics.horizontalAdvance(QStringLiteral("alice.example@example.com")));
    EXPECT_GE(p.list->viewport()->height(), 2 * metrics.lineSpacing());
    const QRect free = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.width(), free.width());
    EXPECT_LE(dialog.height(), free.height());
    EXPECT_FALSE(p.ok->geometry().intersects(p.list->geometry()));
}

}  // namespace
}  // namespace kalmo
