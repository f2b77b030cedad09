// Private keys unlocked when they are needed and locked again: a key whose
// prompt was cancelled at start is asked for when a message names it,
// Loaded Keys unlocks and locks, Ctrl+L locks, the idle lock follows its
// clock, and the settings decide whether start asks at all.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/EditText.h"
#include "app/KeyLocking.h"
#include "app/WindowPlace.h"
#include "gui/GuiSupport.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;
using Strings = std::vector<std::string>;

const std::map<std::string, std::string> kPassphrases = {{"alice@example.com", "alice secret"},
                                                         {"bob@example.org", "bob secret"}};

// A committed message's block or text as the text box holds it: line breaks as LF.
std::string MessageFile(const std::string& name) {
    std::string text = ProgramDir::ReadFile(test::DataDir() + "/messages/" + name);
    std::erase(text, '\r');
    return text;
}
std::string Message(const std::string& name) { return MessageFile(name + ".kalmo"); }
std::string MessageText(const std::string& name) { return MessageFile(name + ".text"); }

Strings Prompts(const Strings& addresses) {
    Strings prompts;
    for (const std::string& address : addresses) prompts.push_back("passphrase:" + address);
    return prompts;
}

// alice's and bob's key pairs beside the program; no passphrase is given at
// start unless `atStart` names it.
class KeyUnlockTest : public ::testing::Test {
protected:
    // A new program directory and window; what the responder saw is forgotten.
    void Open(const Strings& atStart) {
        window.reset();
        dir = std::make_unique<ProgramDir>();
        responder.passphrases.clear();
        responder.log.clear();
        reasons.clear();
        for (const char* file : {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.privrsa",
                                 "bob@example.org#.pubrsa"})
            dir->AddKey(file);
        for (const std::string& address : atStart) responder.passphrases[address] = kPassphrases.at(address);
        responder.whilePassphraseOpen = [this] {
            const auto* line = QApplication::activeModalWidget()->findChild<QLabel*>(QStringLiteral("reasonLine"));
            reasons.push_back(line != nullptr ? line->text().toStdString() : "");
        };
        window = std::make_unique<MainDialog>(nullptr, dir->Path());
        RunDiscovery(*window);
    }

    void Decrypt(const std::string& name) {
        window->TextBox()->setPlainText(QString::fromStdString(Message(name)));
        window->OnDecrypt();
    }

    Strings LockedAddresses() const {
        Strings addresses;
        for (const LockedKey& key : window->GetKeychain().LockedKeys()) addresses.push_back(key.address);
        return addresses;
    }

    std::unique_ptr<ProgramDir> dir;
    ModalResponder responder;
    Strings reasons;
    std::unique_ptr<MainDialog> window;
};

// Both keys cancelled at start; a message then asks only for the keys it
// names that are ours, in its order, until one unlocks.
TEST_F(KeyUnlockTest, AKeyCancelledAtStartIsAskedForByAMessageForIt) {
    struct Case {
        const char* name;
        const char* message;
        Strings answered;  // passphrases the user gives when the message asks
        Strings prompts;
        bool decrypted;
    };
    const Case cases[] = {
        {"ItsKeyAnswered", "one-recipient", {"alice@example.com"}, {"alice@example.com"}, true},
        {"ItsKeyCancelled", "one-recipient", {}, {"alice@example.com"}, false},
        {"FirstNamedCancelledSecondAnswered",
         "two-recipients",
         {"bob@example.org"},
         {"alice@example.com", "bob@example.org"},
         true},
        {"FirstNamedAnsweredSecondNotAsked", "two-recipients", {"alice@example.com", "bob@example.org"},
         {"alice@example.com"}, true},
        {"NoKeyOfOursNothingAsked", "crlf-text", {"alice@example.com", "bob@example.org"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({});
        ASSERT_EQ(responder.log, Prompts({"alice@example.com", "bob@example.org"}));
        EXPECT_EQ(reasons, Strings(2, kAskAtStartLine));
        EXPECT_TRUE(window->PrivateKeyAddresses().empty());
        EXPECT_EQ(LockedAddresses(), (Strings{"alice@example.com", "bob@example.org"}));
        EXPECT_EQ(window->StatusText()->text().toStdString(), kStatusKeysLoaded);

        responder.log.clear();
        reasons.clear();
        for (const std::string& address : c.answered) responder.passphrases[address] = kPassphrases.at(address);
        Decrypt(c.message);
        const Strings prompts = Prompts(c.prompts);
        EXPECT_EQ(Strings(responder.log.begin(), responder.log.begin() + std::min(responder.log.size(), prompts.size())),
                  prompts);
        EXPECT_EQ(reasons, Strings(c.prompts.size(), kAskForMessageLine));
        EXPECT_EQ(PlainTextOf(*window->TextBox()).toStdString() == MessageText(c.message), c.decrypted);
        if (!c.decrypted) {
            // The failure is told, once, and the block stays.
            EXPECT_EQ(responder.Messages().size(), 1u);
            EXPECT_EQ(PlainTextOf(*window->TextBox()).toStdString(), Message(c.message));
            continue;
        }
        EXPECT_EQ(responder.log, prompts);
        EXPECT_EQ(window->PrivateKeyAddresses().size(), 1u);

        // Unlocked now: the next message for it asks nothing.
        responder.log.clear();
        Decrypt(c.message);
        EXPECT_TRUE(responder.log.empty());
        EXPECT_EQ(PlainTextOf(*window->TextBox()).toStdString(), MessageText(c.message));
    }
}

TEST_F(KeyUnlockTest, WithAskAtStartOffNothingIsAskedUntilAMessageNeedsIt) {
    SetAskKeysAtStart(false);
    Open({"alice@example.com", "bob@example.org"});
    SetAskKeysAtStart(true);
    EXPECT_TRUE(responder.log.empty());
    EXPECT_TRUE(window->PrivateKeyAddresses().empty());
    EXPECT_EQ(LockedAddresses(), (Strings{"alice@example.com", "bob@example.org"}));
    EXPECT_EQ(window->StatusText()->text().toStdString(), kStatusKeysLoaded);

    Decrypt("one-recipient");
    EXPECT_EQ(responder.log, Prompts({"alice@example.com"}));
    EXPECT_EQ(PlainTextOf(*window->TextBox()).toStdString(), MessageText("one-recipient"));
    EXPECT_EQ(window->PrivateKeyAddresses(), Strings{"alice@example.com"});
}

// Ctrl+L forgets every unlocked key: the keychain holds none, the status
// says so, and the next message asks again.
TEST_F(KeyUnlockTest, LockKeysShortcutLocksEveryKeyAndTheNextMessageAsksAgain) {
    Open({"alice@example.com", "bob@example.org"});
    ASSERT_EQ(window->PrivateKeyAddresses(), (Strings{"alice@example.com", "bob@example.org"}));
    ASSERT_TRUE(LockedAddresses().empty());
    auto* shortcut = window->findChild<QShortcut*>(QStringLiteral("lockKeysShortcut"));
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(QString::fromLatin1(kShortcutLockKeys)));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->TextBox(), Qt::Key_L, Qt::ControlModifier);

    EXPECT_FALSE(window->GetKeychain().HoldsUnlockedPrivateKey());
    EXPECT_EQ(window->GetKeychain().FindPrivateKey("alice@example.com"), nullptr);
    EXPECT_TRUE(window->PrivateKeyAddresses().empty());
    EXPECT_EQ(LockedAddresses(), (Strings{"alice@example.com", "bob@example.org"}));
    EXPECT_EQ(window->StatusText()->text().toStdString(), kStatusKeysLocked);
    // The public keys stay.
    EXPECT_EQ(window->PublicKeyAddresses(), (Strings{"alice@example.com", "bob@example.org"}));

    responder.log.clear();
    Decrypt("one-recipient");
    EXPECT_EQ(responder.log, Prompts({"alice@example.com"}));
    EXPECT_EQ(PlainTextOf(*window->TextBox()).toStdString(), MessageText("one-recipient"));
    EXPECT_EQ(window->StatusText()->text().toStdString(), kStatusKeysLoaded);
}

// The work holds the keychain while it decrypts: Lock keys then does
// nothing, rather than free the key the work is reading with.
TEST_F(KeyUnlockTest, LockKeysWaitsWhileAMessageIsBeingDecrypted) {
    window.reset();
    dir = std::make_unique<ProgramDir>();
    dir->AddKey("carol@example.net#.privrsa");
    responder.passphrases = {{"carol@example.net", ""}};
    window = std::make_unique<MainDialog>(nullptr, dir->Path());
    RunDiscovery(*window);
    ASSERT_TRUE(window->GetKeychain().HoldsUnlockedPrivateKey());

    int triedWhileWorking = 0;
    bool lockedWhileWorking = false;
    QTimer during;
    during.setInterval(1);
    QObject::connect(&during, &QTimer::timeout, [&] {
        // The subject box is read-only exactly while the work runs.
        if (!window->SubjectBox()->isReadOnly()) return;
        ++triedWhileWorking;
        window->OnLockKeys();
        lockedWhileWorking |= !window->GetKeychain().HoldsUnlockedPrivateKey();
    });
    during.start();
    window->TextBox()->setPlainText(QString::fromStdString(Message("long-text")));
    window->OnDecrypt();
    during.stop();
    if (triedWhileWorking == 0) GTEST_SKIP() << "the work ended before a tick could reach it";
    EXPECT_FALSE(lockedWhileWorking);
    EXPECT_TRUE(responder.Messages().empty());
    EXPECT_FALSE(PlainTextOf(*window->TextBox()).startsWith(QStringLiteral("--Begin Kalmo")));
}

// Loaded Keys lists the locked key as such; Unlock… asks its passphrase,
// and Lock keys locks every key again.
TEST_F(KeyUnlockTest, LoadedKeysUnlocksTheSelectedKeyAndLocksAll) {
    Open({"bob@example.org"});
    ASSERT_EQ(window->PrivateKeyAddresses(), Strings{"bob@example.org"});
    Strings rowsBefore, rowsUnlocked, rowsLocked, asked;
    bool unlockOffBeforeSelecting = false, lockOnBefore = false, lockOffAfter = false;
    const auto rows = [](QTreeWidget* list) {
        Strings out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out.push_back(list->topLevelItem(i)->text(0).toStdString() + "|" +
                          list->topLevelItem(i)->text(1).toStdString());
        return out;
    };
    responder.whileKeysOpen = [&](LoadedKeysDialog* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("privateKeys"));
        auto* unlock = dialog->findChild<QPushButton*>(QStringLiteral("unlockKey"));
        auto* lock = dialog->findChild<QPushButton*>(QStringLiteral("lockKeys"));
        ASSERT_TRUE(list && unlock && lock);
        rowsBefore = rows(list);
        unlockOffBeforeSelecting = !unlock->isEnabled();
        lockOnBefore = lock->isEnabled();
        // The responder is inside this dialog: the prompt is answered here.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* prompt = qobject_cast<PassphraseDialog*>(QApplication::activeModalWidget());
            if (prompt == nullptr || !prompt->isVisible()) return;
            asked.push_back(prompt->findChild<QLabel*>(QStringLiteral("reasonLine"))->text().toStdString());
            prompt->findChild<QLineEdit*>(QStringLiteral("maskedField"))->setText(QStringLiteral("alice secret"));
            prompt->accept();
        });
        answer.start();
        list->topLevelItem(1)->setSelected(true);
        unlock->click();
        answer.stop();
        rowsUnlocked = rows(list);
        lock->click();
        rowsLocked = rows(list);
        lockOffAfter = !lock->isEnabled();
    };
    window->OnShowKeys();
    EXPECT_EQ(rowsBefore, (Strings{"bob@example.org|", "alice@example.com|" + std::string(kLockedState)}));
    EXPECT_TRUE(unlockOffBeforeSelecting);
    EXPECT_TRUE(lockOnBefore);
    EXPECT_EQ(asked, Strings{kAskToUnlockLine});
    EXPECT_EQ(rowsUnlocked, (Strings{"bob@example.org|", "alice@example.com|"}));
    EXPECT_EQ(rowsLocked, (Strings{"bob@example.org|" + std::string(kLockedState),
                                   "alice@example.com|" + std::string(kLockedState)}));
    EXPECT_TRUE(lockOffAfter);
    EXPECT_FALSE(window->GetKeychain().HoldsUnlockedPrivateKey());
    EXPECT_TRUE(window->PrivateKeyAddresses().empty());
    EXPECT_EQ(window->StatusText()->text().toStdString(), kStatusKeysLocked);
}

// The idle lock on a test clock: off by default, and once set, it locks
// only after that long without use; any use starts the time again.
TEST_F(KeyUnlockTest, TheIdleLockLocksAfterItsTimeWithoutUse) {
    using std::chrono::minutes;
    struct Step {
        int advanceSeconds;
        bool use;           // the text changes at this moment
        bool lockedAfter;   // after the tick that follows
    };
    struct Case {
        const char* name;
        int minutes;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"Off", 0, {{3600 * 24, false, false}}},
        {"NotYet", 5, {{299, false, false}}},
        {"Due", 5, {{299, false, false}, {1, false, true}}},
        {"UseStartsTheTimeAgain", 5, {{240, true, false}, {240, false, false}, {59, false, false}, {1, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({"alice@example.com"});
        std::chrono::steady_clock::time_point now{};
        window->Idle().SetClock([&now] { return now; });
        window->Idle().SetMinutes(c.minutes);
        ASSERT_TRUE(window->GetKeychain().HoldsUnlockedPrivateKey());
        for (const Step& step : c.steps) {
            now += std::chrono::seconds(step.advanceSeconds);
            if (step.use) window->TextBox()->setPlainText(QStringLiteral("typing"));
            window->OnTimer();
            EXPECT_EQ(!window->GetKeychain().HoldsUnlockedPrivateKey(), step.lockedAfter);
        }
        if (c.steps.back().lockedAfter) {
            EXPECT_EQ(window->StatusText()->text().toStdString(), kStatusKeysLocked);
        }
    }
}

// The settings as the file holds them; anything unclear counts as the default.
TEST(KeySettings, ReadAsWrittenAndOddValuesCountAsTheDefault) {
    struct Case {
        const char* stored;  // null: not in the file
        bool askAtStart;
        int lockAfter;
    };
    const Case cases[] = {
        {nullptr, true, 0}, {"false", false, 0}, {"true", true, 0},  {"15", true, 15},
        {"-1", true, 0},    {"1441", true, 0},   {"abc", true, 0}, {"1440", true, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "none");
        {
            QSettings settings = ProgramSettings();
            for (const char* key : {kSettingsAskKeysAtStart, kSettingsLockAfterMinutes}) {
                if (c.stored == nullptr)
                    settings.remove(QString::fromLatin1(key));
                else
                    settings.setValue(QString::fromLatin1(key), QString::fromLatin1(c.stored));
            }
        }
        EXPECT_EQ(AskKeysAtStart(), c.askAtStart);
        EXPECT_EQ(LockAfterMinutes(), c.lockAfter);
    }
    ProgramSettings().remove(QStringLiteral("keys"));
    SetLockAfterMinutes(20);
    EXPECT_EQ(LockAfterMinutes(), 20);
    ProgramSettings().remove(QStringLiteral("keys"));
}

}  // namespace
}  // namespace kalmo
