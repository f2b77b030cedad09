/*
 * Tests for the loaded-keys dialog, which is built from two address vectors (private keys and
 * public keys) and checked by looking up its child widgets by object name. Parameterized suites
 * run list cases and folder cases through shared checks. Tests of the static Show entry point go
 * through RunModal, which passes the open modal dialog to a driver lambda that has to close it. To
 * see what the folder button does, a file-URL handler is installed on QDesktopServices just for
 * the click.
 */
#include "dialogs/LoadedKeysDialog.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>

#include "ModalDriver.h"
#include "gui/UrlCatcher.h"

namespace kalmo {
namespace {

using Addresses = std::vector<std::string>;

// Reads column 0 of each top-level item from top to bottom, so the result compares element by
// element with the input vector; child items are not visited.
Addresses Rows(QTreeWidget* list) {
    Addresses rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows.push_back(list->topLevelItem(i)->text(0).toStdString());
    return rows;
}

// The two vectors serve both as constructor input and as the exact rows expected, duplicates and
// order included.
struct ListCase {
    const char* name;
    Addresses privateKeys;
    Addresses publicKeys;
};

// gtest prints parameters with this overload, so a failing case shows its name instead of a raw
// byte dump.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class LoadedKeysLists : public ::testing::TestWithParam<ListCase> {};

// Rows stay in load order (never sorted), an address with two key files is
// listed twice, and an empty list still shows its column header.
TEST_P(LoadedKeysLists, ShowsBothListsInLoadOrder) {
    const ListCase& c = GetParam();
    LoadedKeysDialog dialog(c.privateKeys, c.publicKeys);
    // The dialog must be shown first, because header()->isVisible() is false in any window that
    // was never shown.
    dialog.show();
    auto* privateList = dialog.findChild<QTreeWidget*>("privateKeys");
    auto* publicList = dialog.findChild<QTreeWidget*>("publicKeys");
    // ASSERT ends the test here, so the loops below never dereference a null list.
    ASSERT_TRUE(privateList && publicList);

    // Whole-vector equality proves order and duplicates at once: Mixed lists its private addresses
    // out of alphabetical order, and AddressLoadedTwice expects two identical rows.
    EXPECT_EQ(Rows(privateList), c.privateKeys);
    EXPECT_EQ(Rows(publicList), c.publicKeys);
    for (QTreeWidget* list : {privateList, publicList}) {
        EXPECT_EQ(list->columnCount(), 1);
        EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Email Address");
        // The address column fills the list, whatever its width.
        EXPECT_EQ(list->columnWidth(0), list->viewport()->width());
        EXPECT_FALSE(list->isHeaderHidden());
        EXPECT_TRUE(list->header()->isVisible());
        // No expand decorations and no editing, so each row is a plain read-only line.
        EXPECT_FALSE(list->rootIsDecorated());
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    // Only the public list is required to allow single selection.
    EXPECT_EQ(publicList->selectionMode(), QAbstractItemView::SingleSelection);
}

// The generator returns each case's name as the test name, so names must stay valid identifiers.
// One public list holds addresses differing only in letter case, so rows are compared
// case-sensitively and never merged.
INSTANTIATE_TEST_SUITE_P(Cases, LoadedKeysLists,
                         ::testing::Values(ListCase{"Mixed",
                                                    {"zed@example.com", "alice@example.com"},
                                                    {"carol@example.net", "@example.com", "bob@example.org"}},
                                           ListCase{"AddressLoadedTwice",
                                                    {"alice@example.com", "alice@example.com"},
                                                    {"bob@example.org", "Bob@example.org", "bob@example.org"}},
                                           ListCase{"OnlyPublicKeys", {}, {"carol@example.net"}},
                                           ListCase{"NoKeys", {}, {}}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// Labels are gathered from all descendants, so each heading only has to appear somewhere. No
// folder argument is passed, and the empty QAbstractButton search rules out every kind of button,
// including the folder button.
TEST(LoadedKeysDialog, HasItsCaptionAndLabelsButNoButtons) {
    LoadedKeysDialog dialog({"a@example.com"}, {"b@example.com"});
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Loaded Keys");
    std::vector<std::string> labels;
    for (auto* label : dialog.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Private Keys"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Public Keys"), labels.end());
    EXPECT_TRUE(dialog.findChildren<QAbstractButton*>().isEmpty());
}

// ---- the key folder ----------------------------------------------------------

struct FolderCase {
    const char* name;
    Addresses privateKeys;
    Addresses publicKeys;
    // Expected prefix of the label text; the folder path follows it.
    const char* line;  // before the folder
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class KeyFolderLine : public ::testing::TestWithParam<FolderCase> {};

// The folder is named, with keys and without, and its button opens it.
TEST_P(KeyFolderLine, NamesTheFolderAndOpensIt) {
    const FolderCase& c = GetParam();
    // The scratch directory is removed when the test ends. The folder is a missing path nested
    // below it, ending in a slash, so the button has to create it.
    QTemporaryDir scratch;
    const std::string folder = scratch.path().toStdString() + "/share/kalmoclipboard/keys/";
    LoadedKeysDialog dialog(c.privateKeys, c.publicKeys, nullptr, folder);
    auto* line = dialog.findChild<QLabel*>("keyFolder");
    ASSERT_NE(line, nullptr);
    // The tooltip holds the full folder path exactly.
    EXPECT_EQ(line->toolTip().toStdString(), folder);
    // rfind with position 0 returns 0 only when the text starts with the prefix; for example, "Key
    // folder: /tmp/x" gives 0 and anything else gives npos.
    EXPECT_EQ(line->text().toStdString().rfind(c.line, 0), 0u) << line->text().toStdString();
    auto* open = dialog.findChild<QPushButton*>("openKeyFolder");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text().toStdString(), "Open key folder");

    test::UrlCatcher catcher;
    // The handler is installed only around the click, so the folder URL reaches the catcher's
    // Catch slot instead of a file manager, and other tests are not affected.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Catch");
    open->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The URL is built from the same string with fromLocalFile, trailing slash included.
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(folder)));
    // A new user's folder is made on the way, readable by its owner only.
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFolderLine,
                         ::testing::Values(FolderCase{"WithKeys", {"a@example.com"}, {}, "Key folder: "},
                                           FolderCase{"NoKeys", {}, {}, "No keys found. Key files go in: "}),
                         [](const auto& info) { return std::string(info.param.name); });

// When no file manager takes the folder, a message says where it is.
TEST(LoadedKeysDialog, AFolderThatCannotBeOpenedIsNamed) {
    QTemporaryDir scratch;
    const std::string folder = scratch.path().toStdString() + "/keys/";
    std::string shown;
    // Show runs modally, so the outer driver gets the dialog while it is open.
    test::RunModal([&] { LoadedKeysDialog::Show(nullptr, {}, {"b@example.com"}, folder); },
                   [&](QDialog* d) {
                       // The click belongs in open(): the message box's exec() blocks inside
                       // click(), and only then does the inner poll find the box as the active
                       // modal widget.
                       test::RunModal([&] { d->findChild<QPushButton*>("openKeyFolder")->click(); },
                                      [&](QDialog* box) {
                                          shown = qobject_cast<QMessageBox*>(box)->text().toStdString();
                                          box->accept();
                                      });
                       // The outer dialog is still open once the box is accepted, so it is
                       // rejected here to let Show return.
                       d->reject();
                   });
    // The message is a fixed sentence, a newline, then the folder path unchanged.
    EXPECT_EQ(shown, "The key folder could not be opened. It is:\n" + folder);
}

// The caller's lists are copied: what it changes afterwards does not show.
TEST(LoadedKeysDialog, ShowsTheListsAsTheyWereWhenOpened) {
    Addresses privateKeys{"a@example.com"};
    Addresses publicKeys{"b@example.com"};
    LoadedKeysDialog dialog(privateKeys, publicKeys);
    // The vectors are changed only after construction, so any row that reflected these changes
    // would show the dialog kept a reference.
    privateKeys.push_back("late@example.com");
    publicKeys.clear();
    EXPECT_EQ(Rows(dialog.findChild<QTreeWidget*>("privateKeys")), Addresses{"a@example.com"});
    EXPECT_EQ(Rows(dialog.findChild<QTreeWidget*>("publicKeys")), Addresses{"b@example.com"});
}

TEST(LoadedKeysDialog, EscapeAndTheCloseBoxCloseIt) {
    // RunModal reports a dialog left open, and that is how each way of closing is checked.
    for (bool escape : {true, false}) {
        test::RunModal([] { LoadedKeysDialog::Show(nullptr, {"a@example.com"}, {"b@example.com"}); },
                       [escape](QDialog* d) {
                           EXPECT_EQ(d->windowTitle().toStdString(), "Loaded Keys");
                           if (escape)
                               QTest::keyClick(d->findChild<QTreeWidget*>("publicKeys"), Qt::Key_Escape);
                           else
                               d->close();
                       });
    }
}

}  // namespace
}  // namespace kalmo
