// The window on the decrypt and encrypt roads' refusals of crafted input: a
// block whose subject line inflates to a GiB is refused with a word, within
// the window's bounds, and a generator that fails to draw makes no block.
#include <sys/resource.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "app/EditText.h"
#include "gui/GuiSupport.h"
#include "keys/Keychain.h"
#include "road/RoadMessages.h"
#include "support/CraftedMessage.h"
#include "support/IsaacPeer.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;
using Strings = std::vector<std::string>;

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class CraftedBlockWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"alice@example.com#.privrsa", "alice@example.com#.pubrsa"}) dir.AddKey(file);
        responder.passphrases = {{"alice@example.com", "alice secret"}};
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        RunDiscovery(*window);
        responder.log.clear();
    }

    void Press(MainDialog::ControlId id) {
        window->RefreshCommandStates();
        CHoverButton* button = window->Button(id);
        ASSERT_TRUE(button->isEnabled()) << "button " << static_cast<int>(id);
        button->click();
    }

    ProgramDir dir;
    ModalResponder responder;
    std::unique_ptr<MainDialog> window;
};

TEST_F(CraftedBlockWindow, ASubjectLineOfAGibibyteIsRefusedWithinBounds) {
    const KeyRecord* alice = window->GetKeychain().FindPublicKey("alice@example.com");
    ASSERT_NE(alice, nullptr);
    const std::string block = test::Armoured(test::MessageWithBody(
        alice->key.get(), "alice@example.com", test::BombStream("f\nCT\nTE\n", 's', std::uint64_t{1} << 30, "\ntext")));
    window->TextBox()->setPlainText(QString::fromStdString(block));
    window->SubjectBox()->setText(QStringLiteral("kept"));
    const QString before = PlainTextOf(*window->TextBox());
    [[maybe_unused]] const long peak = PeakKiB();  // not compared under AddressSanitizer
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(responder.Messages(), Strings{kMsgSubjectLineTooLong});
    EXPECT_EQ(window->SubjectBox()->text(), QStringLiteral("kept"));
    EXPECT_EQ(PlainTextOf(*window->TextBox()), before);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(PeakKiB() - peak, 64 * 1024);
#endif
}

TEST_F(CraftedBlockWindow, AGeneratorThatFailsToDrawMakesNoBlockAndSaysWhy) {
    CIsaacTestPeer::FailDraws(window->Generator());
    window->TextBox()->setPlainText(QStringLiteral("never sent"));
    responder.recipients = {"alice@example.com"};
    Press(MainDialog::ControlId::Encrypt);
    const Strings messages = responder.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), std::string(kMsgGeneratorUnusable) + kGeneratorDrawFailed);
    EXPECT_EQ(PlainTextOf(*window->TextBox()), QStringLiteral("never sent"));
}

// A generator that could not be seeded is told once, at the first tick, with
// why; Encrypt then refuses with the same why and the text stays.
TEST(UnseededWindow, SaysOnceWhyAndEncryptsNothing) {
    ProgramDir dir;
    dir.AddKey("alice@example.com#.pubrsa");
    ModalResponder responder;
    MainDialog window(nullptr, dir.Path());
    window.Generator().SetFreshEntropy([](std::uint8_t*, std::size_t) { return false; });
    window.Generator().SetSlowPoll([](std::uint8_t*, std::size_t) { return std::size_t{0}; });
    ASSERT_FALSE(window.SeedGenerator());
    RunDiscovery(window);
    window.OnTimer();
    const std::string why = kGeneratorNoEntropy;
    EXPECT_EQ(responder.Messages(), Strings{std::string(kMsgGeneratorNotSeeded) + why});

    window.TextBox()->setPlainText(QStringLiteral("never sent"));
    responder.recipients = {"alice@example.com"};
    window.RefreshCommandStates();
    window.Button(MainDialog::ControlId::Encrypt)->click();
    EXPECT_EQ(responder.Messages(),
              (Strings{std::string(kMsgGeneratorNotSeeded) + why, std::string(kMsgGeneratorUnusable) + why}));
    EXPECT_EQ(PlainTextOf(*window.TextBox()), QStringLiteral("never sent"));
}

// Bytes after the end of the compressed stream: the text, which came out
// whole, is shown, and so is the word that the block was altered.
TEST_F(CraftedBlockWindow, TextAfterTheEndOfTheMessageIsShownAndTold) {
    const KeyRecord* alice = window->GetKeychain().FindPublicKey("alice@example.com");
    ASSERT_NE(alice, nullptr);
    const std::string stream = test::PlainStream(std::string(test::kCraftedHead) + "the text");
    const std::string block =
        test::Armoured(test::MessageWithBody(alice->key.get(), "alice@example.com", stream + "attacker's line\n"));
    window->TextBox()->setPlainText(QString::fromStdString(block));
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(responder.Messages(), Strings{kMsgTextAfterEnd});
    EXPECT_EQ(PlainTextOf(*window->TextBox()), QStringLiteral("the text"));
    EXPECT_EQ(window->SubjectBox()->text(), QStringLiteral("Bomb"));
}

}  // namespace
}  // namespace kalmo
