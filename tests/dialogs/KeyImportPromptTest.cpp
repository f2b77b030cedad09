// The window's import of a pasted key: every box it shows is plain text, a
// domain key is taken only when the user says Yes (No being the default),
// and a key for an address whose private key is in the folder must be that
// key's public half.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/KeyImportPrompt.h"
#include "dialogs/PassphraseDialog.h"
#include "keys/KeyTestSupport.h"
#include "keys/KeyTexts.h"

namespace kalmo {
namespace {

namespace fs = std::filesystem;

using Step = std::function<void(QDialog*)>;

// Runs import() and hands each modal dialog it shows, in turn, to the next
// step, which closes it. Returns the texts of the message boxes shown.
std::vector<std::string> Drive(const std::function<void()>& import, std::vector<Step> steps) {
    std::vector<std::string> shown;
    std::size_t next = 0;
    QPointer<QDialog> last;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == last) return;
        last = dialog;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            EXPECT_EQ(box->textFormat(), Qt::PlainText) << box->text().toStdString();
            shown.push_back(box->text().toStdString());
        }
        if (next < steps.size()) {
            steps[next++](dialog);
        } else {
            ADD_FAILURE() << "an unexpected dialog";
            dialog->reject();
        }
    });
    poll.start();
    import();
    poll.stop();
    EXPECT_EQ(next, steps.size()) << "fewer dialogs than expected";
    return shown;
}

void Click(QDialog* d, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(d);
    if (box == nullptr || box->button(which) == nullptr) {
        ADD_FAILURE() << "no such button";
        d->reject();
        return;
    }
    box->button(which)->click();
}

// Takes the default button, as Enter would: the one set, or the only one.
void Default(QDialog* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    QAbstractButton* button = box == nullptr ? nullptr : box->defaultButton();
    if (box != nullptr && button == nullptr && box->buttons().size() == 1) button = box->buttons().front();
    if (button == nullptr) {
        ADD_FAILURE() << "no default button";
        d->reject();
        return;
    }
    button->click();
}

std::string Fixture(const char* name) { return test::ReadBytes(test::KeyDir() + name); }

TEST(KeyImportPrompt, ADomainKeyIsTakenOnlyOnYes) {
    test::ScratchDir dir;
    const std::string folder = dir.Path().string();
    const std::string domainKey = "Here is our domain key:\n\n" + Fixture("@example.com#.pubrsa");
    std::string written = "unset";

    const auto asked = Drive([&] { written = ImportKeyText(nullptr, domainKey, folder); }, {[](QDialog* d) {
                                 auto* box = qobject_cast<QMessageBox*>(d);
                                 EXPECT_TRUE(box != nullptr && box->defaultButton() == box->button(QMessageBox::No));
                                 Default(d);
                             }});
    EXPECT_EQ(written, "");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(
        asked[0].rfind("The key is a domain key, for @example.com\nowner: Example Domain\nfingerprint: CDF3 A547", 0),
        0u)
        << asked[0];
    EXPECT_NE(asked[0].find(kDomainKeyMeaning), std::string::npos);

    const auto told = Drive([&] { written = ImportKeyText(nullptr, domainKey, folder); },
                            {[](QDialog* d) { Click(d, QMessageBox::Yes); }, [](QDialog* d) { Default(d); }});
    EXPECT_EQ(written, (dir.Path() / "@example.com#.pubrsa").string());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].rfind("Imported the public key for @example.com\n", 0), 0u) << told[1];
}

// Markup in an owner is shown as the characters it is made of.
TEST(KeyImportPrompt, AnOwnerIsShownAsPlainText) {
    test::ScratchDir dir;
    std::string text = Fixture("alice@example.com#.pubrsa");
    const std::string owner = "Alice Example<br>Key size: 3072 bits<br>Fingerprint:<br>FFCB 211D<!--";
    text.replace(text.find("Alice Example"), 13, owner);
    const auto told =
        Drive([&] { (void)ImportKeyText(nullptr, text, dir.Path().string()); }, {[](QDialog* d) { Default(d); }});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("owner: " + owner + "\nfingerprint: E321 B52C"), std::string::npos) << told[0];
}

// Only Alice's private key is in the folder: a key for her address from
// someone else is refused once her passphrase has unlocked hers, with both
// fingerprints.
TEST(KeyImportPrompt, AKeyForMyOwnAddressIsComparedWithMine) {
    test::ScratchDir dir;
    dir.Write("alice@example.com#.privrsa", Fixture("alice@example.com#.privrsa"));
    std::string impostor = Fixture("bob@example.org#.pubrsa");
    impostor.replace(impostor.find("bob@example.org"), 15, "alice@example.com");
    std::string written = "unset";
    const auto told = Drive([&] { written = ImportKeyText(nullptr, impostor, dir.Path().string()); },
                            {[](QDialog* d) {
                                 EXPECT_NE(qobject_cast<PassphraseDialog*>(d), nullptr);
                                 QTest::keyClicks(d->focusWidget(), "alice secret");
                                 d->accept();
                             },
                             [](QDialog* d) { Default(d); }});
    EXPECT_EQ(written, "");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("The key folder holds your private key for alice@example.com, and the imported key is not "
                            "its public half. Nothing was imported.\nyours:    E321 B52C",
                            0),
              0u)
        << told[0];
    EXPECT_NE(told[0].find("\nimported: C45C 2EEE"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.Path() / "alice@example.com#.pubrsa"));
}

}  // namespace
}  // namespace kalmo
