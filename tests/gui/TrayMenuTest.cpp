// The tray menu's actions, run without a desktop: the clipboard decrypted
// into the window (the plaintext never reaches the clipboard), the
// clipboard's text encrypted through the recipient dialog, Lock keys, Quit,
// and closing the window with the program kept in the tray or not.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/EditText.h"
#include "app/TrayMenu.h"
#include "app/WindowPlace.h"
#include "gui/GuiSupport.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;
using Strings = std::vector<std::string>;
using Item = TrayMenu::Item;

class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.pubrsa"})
            dir.AddKey(file);
        responder.passphrases = {{"alice@example.com", "alice secret"}};
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        RunDiscovery(*window);
        responder.log.clear();
        QObject::connect(window.get(), &QDialog::finished, [this] { ++finished; });
    }
    void TearDown() override { SetKeepInTray(false); }

    void Trigger(Item item) { window->Tray().Action(item)->trigger(); }
    QString Text() const { return PlainTextOf(*window->TextBox()); }
    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    // A message to alice, encrypted through the window and taken out of it.
    QString BlockForAlice(const QString& text) {
        window->TextBox()->setPlainText(text);
        responder.recipients = {"alice@example.com"};
        window->OnEncrypt();
        const QString armour = Text();
        EXPECT_TRUE(armour.startsWith(QStringLiteral("--Begin Kalmo"))) << armour.toStdString();
        window->TextBox()->clear();
        responder.log.clear();
        return armour;
    }

    ProgramDir dir;
    ModalResponder responder;
    std::unique_ptr<MainDialog> window;
    int finished = 0;
};

TEST_F(TrayMenuTest, TheMenuNamesItsActionsAndHasAnIconOnlyWithATray) {
    const std::vector<std::pair<Item, QString>> expected = {
        {Item::DecryptClipboard, QStringLiteral("Decrypt clipboard")},
        {Item::EncryptClipboard, QString::fromUtf8("Encrypt clipboard\xe2\x80\xa6")},
        {Item::ShowWindow, QStringLiteral("Show window")},
        {Item::LockKeys, QStringLiteral("Lock keys")},
        {Item::Quit, QStringLiteral("Quit")},
    };
    for (const bool available : {false, true}) {
        window->UseTray(available);
        TrayMenu& tray = window->Tray();
        for (const auto& [item, text] : expected) {
            ASSERT_NE(tray.Action(item), nullptr);
            EXPECT_EQ(tray.Action(item)->text(), text) << available;
        }
        EXPECT_EQ(tray.HasTray(), available);
        EXPECT_EQ(tray.Icon() != nullptr, available);
        if (available) {
            EXPECT_EQ(tray.Icon()->contextMenu(), tray.Menu());
        }
    }
}

TEST_F(TrayMenuTest, DecryptClipboardShowsThePlaintextInTheWindowOnly) {
    struct Case {
        const char* name;
        bool block;            // the clipboard holds a message to alice; else the text itself
        const char* text;
        const char* shown;     // the text box afterwards
        Strings messages;
    };
    const Case cases[] = {
        {"Block", true, "meet at noon\nby the river", "meet at noon\nby the river", {}},
        // As Decrypt on such a text: the text stays in the box, and no
        // message box comes up for a text that holds no message.
        {"NoBlock", false, "just some words", "just some words", {}},
        {"DamagedBlock", false, "--Begin Kalmo 1.1--\nAAAAAAAA\n", "--Begin Kalmo 1.1--\nAAAAAAAA\n",
         {std::string("message:") + kDetailEndLineMissing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->hide();
        const QString onClipboard = c.block ? BlockForAlice(QString::fromUtf8(c.text)) : QString::fromUtf8(c.text);
        QGuiApplication::clipboard()->setText(onClipboard);
        Trigger(Item::DecryptClipboard);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(Clipboard(), onClipboard);
        EXPECT_EQ(responder.log, c.messages);
    }
}

TEST_F(TrayMenuTest, EncryptClipboardAsksForRecipientsWithTheClipboardsText) {
    window->hide();
    QGuiApplication::clipboard()->setText(QStringLiteral("lunch on friday"));
    responder.recipients = {"bob@example.org"};
    Trigger(Item::EncryptClipboard);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(responder.log, Strings{"recipients:alice@example.com,bob@example.org"});
    EXPECT_TRUE(Text().startsWith(QStringLiteral("--Begin Kalmo"))) << Text().toStdString();
    EXPECT_EQ(Clipboard(), QStringLiteral("lunch on friday"));

    // Without text on the clipboard the window only comes forward.
    QGuiApplication::clipboard()->clear();
    window->TextBox()->setPlainText(QStringLiteral("kept"));
    responder.log.clear();
    Trigger(Item::EncryptClipboard);
    EXPECT_TRUE(responder.log.empty());
    EXPECT_EQ(Text(), QStringLiteral("kept"));
}

// A dialog waiting for an answer holds the keys and the boxes: the tray
// only brings the window (and the dialog) forward.
TEST_F(TrayMenuTest, WhileADialogWaitsTheClipboardItemsAndQuitOnlyShowTheWindow) {
    QGuiApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
    window->show();
    window->TextBox()->setPlainText(QStringLiteral("typed"));
    for (const Item item : {Item::DecryptClipboard, Item::EncryptClipboard, Item::Quit}) {
        QMessageBox waiting(QMessageBox::Question, QStringLiteral("waiting"), QStringLiteral("waiting"),
                            QMessageBox::Ok, window.get());
        waiting.setWindowModality(Qt::ApplicationModal);
        waiting.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &waiting);
        Trigger(item);
        EXPECT_EQ(Text(), QStringLiteral("typed")) << static_cast<int>(item);
        EXPECT_EQ(finished, 0) << static_cast<int>(item);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(TrayMenuTest, ShowWindowAndLockKeys) {
    window->showMinimized();
    Trigger(Item::ShowWindow);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);

    ASSERT_TRUE(window->GetKeychain().HoldsUnlockedPrivateKey());
    Trigger(Item::LockKeys);
    EXPECT_FALSE(window->GetKeychain().HoldsUnlockedPrivateKey());
    EXPECT_TRUE(window->PrivateKeyAddresses().empty());
}

// Closing hides the window only with a tray and the setting on; Quit ends
// the program either way.
TEST_F(TrayMenuTest, ClosingKeepsTheProgramInTheTrayOnlyWhenSetAndThereIsOne) {
    struct Case {
        const char* name;
        bool keep, tray, quit;
        bool ends;
    };
    const Case cases[] = {
        {"Default", false, true, false, true},
        {"KeepWithoutTray", true, false, false, true},
        {"KeepWithTray", true, true, false, false},
        {"QuitFromTheTray", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        finished = 0;
        QObject::connect(window.get(), &QDialog::finished, [this] { ++finished; });
        SetKeepInTray(c.keep);
        window->UseTray(c.tray);
        window->show();
        if (c.quit)
            Trigger(Item::Quit);
        else
            window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(finished, c.ends ? 1 : 0);
        if (c.ends) continue;
        // Hidden in the tray, a later start brings it back; Quit ends it
        // from there too.
        window->BringForward();
        EXPECT_TRUE(window->isVisible());
        window->close();
        EXPECT_EQ(finished, 0);
        Trigger(Item::Quit);
        EXPECT_EQ(finished, 1);
    }
}

TEST(KeepInTraySetting, OnlyAClearTrueKeepsTheProgram) {
    const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"true", true}, {"TRUE", true},
                                                  {"false", false}, {"1", false},   {"yes please", false}};
    for (const auto& [value, keep] : cases) {
        QSettings settings = ProgramSettings();
        if (value == nullptr)
            settings.remove(QString::fromLatin1(kSettingsKeepInTray));
        else
            settings.setValue(QString::fromLatin1(kSettingsKeepInTray), QString::fromLatin1(value));
        settings.sync();
        EXPECT_EQ(KeepInTray(), keep) << (value ? value : "absent");
    }
    SetKeepInTray(false);
}

}  // namespace
}  // namespace kalmo
