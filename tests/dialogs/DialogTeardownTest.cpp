// A dialog destroyed while shown is hidden while it is still whole: the
// signals its children give on being hidden never reach a half-destroyed
// dialog.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

#include "ModalDriver.h"
#include "dialogs/LoadedKeysDialog.h"
#include "dialogs/NewKeyPairDialog.h"
#include "dialogs/PassphraseDialog.h"
#include "dialogs/RecipientDialog.h"
#include "keys/Keychain.h"

namespace kalmo {
namespace {

// Stands in for what hiding sets off in a child (an input method that
// commits its pending text as the field loses the keyboard, say): on being
// hidden it notes whether the dialog is still whole, then pokes a child
// whose signal the dialog listens to.
class PokeOnHide : public QWidget {
public:
    PokeOnHide(QDialog& dialog, std::function<bool(QWidget*)> whole, std::function<void(QDialog&)> poke,
               bool& hidden, bool& wasWhole)
        : QWidget(&dialog), dialog(dialog), whole(std::move(whole)), poke(std::move(poke)), hidden(hidden),
          wasWhole(wasWhole) {}

protected:
    void hideEvent(QHideEvent*) override {
        if (hidden) return;
        hidden = true;
        wasWhole = whole(parentWidget());
        poke(dialog);
    }

private:
    QDialog& dialog;
    std::function<bool(QWidget*)> whole;
    std::function<void(QDialog&)> poke;
    bool& hidden;
    bool& wasWhole;
};

template <typename Dialog>
bool Whole(QWidget* w) {
    return qobject_cast<Dialog*>(w) != nullptr;
}

struct TeardownCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    std::function<bool(QWidget*)> whole;
    std::function<void(QDialog&)> poke;
};

Keychain& EmptyChain() {
    static Keychain chain;
    return chain;
}

const TeardownCase kCases[] = {
    {"NewKeyPair", [] { return std::make_unique<NewKeyPairDialog>("unused"); }, Whole<NewKeyPairDialog>,
     [](QDialog& d) { d.findChild<QLineEdit*>("passphrase")->insert(QStringLiteral("x")); }},
    {"Passphrase", [] { return std::make_unique<PassphraseDialog>("Bob <bob@example.org>"); },
     Whole<PassphraseDialog>, [](QDialog& d) { d.findChild<QCheckBox*>("hideTyping")->toggle(); }},
    {"Recipient",
     [] {
         std::vector<RecipientRow> rows(2);
         rows[0].address = "a@example.com";
         rows[1].address = "b@example.com";
         return std::make_unique<RecipientDialog>(std::move(rows));
     },
     Whole<RecipientDialog>, [](QDialog& d) { static_cast<RecipientDialog&>(d).SetTicked("b@example.com", true); }},
    {"LoadedKeys",
     [] {
         KeyFolderWork work;
         work.keychain = &EmptyChain();
         return std::make_unique<LoadedKeysDialog>(std::vector<std::string>{"a@example.com"},
                                                   std::vector<std::string>{"b@example.com"}, nullptr, "unused",
                                                   std::move(work));
     },
     Whole<LoadedKeysDialog>,
     [](QDialog& d) { d.findChild<QTreeWidget*>("publicKeys")->topLevelItem(0)->setSelected(true); }},
};

TEST(DialogTeardown, ADialogDestroyedWhileShownIsHiddenWhileItIsWhole) {
    for (const TeardownCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        bool hidden = false, whole = false;
        (new PokeOnHide(*dialog, c.whole, c.poke, hidden, whole))->show();
        dialog->show();
        ASSERT_TRUE(test::WaitFor([&] { return dialog->isVisible(); }, 5000));
        dialog.reset();
        EXPECT_TRUE(hidden);
        EXPECT_TRUE(whole);
    }
}

}  // namespace
}  // namespace kalmo
