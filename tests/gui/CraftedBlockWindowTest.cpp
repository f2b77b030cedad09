// The window on the decrypt and encrypt roads' refusals of crafted input: a
// block whose subject line inflates to a GiB is refused with a word, within
// the window's bounds, and a generator that fails to draw makes no block.
#include <sys/resource.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const long peak = PeakKiB();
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

}  // namespace
}  // namespace kalmo
