// The window against a real X server's clipboard, with xclip as the other
// program: a block copied out of the window reaches xclip byte for byte,
// and a block xclip offers is pasted and decrypted. Run by
// x11_clipboard_test.sh under Xvfb; skipped on any other platform.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include "gui/GuiSupport.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::WaitUntil;

class X11Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "needs xclip";
        dir.AddKey("alice@example.com#.privrsa");
        dir.AddKey("alice@example.com#.pubrsa");
        responder.passphrases = {{"alice@example.com", "alice secret"}};
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        window->show();
        window->activateWindow();
        test::RunDiscovery(*window);
        ASSERT_EQ(window->PublicKeyAddresses(), std::vector<std::string>{"alice@example.com"});
    }

    // Runs xclip while this process keeps answering the X server: the
    // window owns the clipboard and must serve xclip's request itself.
    QByteArray Xclip(const QStringList& arguments, bool captureOutput) {
        QProcess xclip;
        // "xclip -i" leaves a child behind that owns the selection; it must
        // not hold our pipe open.
        if (!captureOutput) xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.start(QStringLiteral("xclip"), arguments);
        EXPECT_TRUE(xclip.waitForStarted(5000));
        EXPECT_TRUE(WaitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
        return captureOutput ? xclip.readAllStandardOutput() : QByteArray();
    }

    void Press(MainDialog::ControlId id) {
        window->RefreshCommandStates();
        ASSERT_TRUE(window->Button(id)->isEnabled()) << "button " << static_cast<int>(id);
        window->Button(id)->click();
    }

    QString EncryptToAlice(const QString& text, const QString& subject) {
        window->TextBox()->setPlainText(text);
        window->SubjectBox()->setText(subject);
        responder.recipients = {"alice@example.com"};
        Press(MainDialog::ControlId::Encrypt);
        return window->TextBox()->toPlainText();
    }

    ProgramDir dir;
    ModalResponder responder;
    std::unique_ptr<MainDialog> window;
};

TEST_F(X11Clipboard, ABlockCopiedOutReachesAnotherProgramUnchanged) {
    const QString armour = EncryptToAlice(QString::fromUtf8("Hello over X\nGr\xc3\xbc\xc3\x9f"
                                                            "e"),
                                          QString());
    ASSERT_TRUE(armour.startsWith(QStringLiteral("--Begin Kalmo 1.1--")));
    Press(MainDialog::ControlId::Copy);
    const QByteArray out =
        Xclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, true);
    EXPECT_EQ(out, armour.toUtf8());
}

TEST_F(X11Clipboard, ABlockOfferedByAnotherProgramIsPastedAndDecrypted) {
    const QString text = QString::fromUtf8("Pasted in from xclip\nK\xc3\xb6ln, line two");
    const QString armour = EncryptToAlice(text, QStringLiteral("via X"));
    window->OnQuickWipe();
    // Give up our own ownership and put something else there, so that only
    // xclip's offer can bring the block back. The X server tells of the
    // change asynchronously; under load that can take a while.
    QGuiApplication::clipboard()->setText(QStringLiteral("not the block"));
    ASSERT_TRUE(
        WaitUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("not the block"); }, 20000));

    QTemporaryFile block;
    ASSERT_TRUE(block.open());
    block.write(armour.toUtf8());
    block.flush();
    Xclip({QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"), block.fileName()}, false);

    // The window learns of the new owner from the X server, not by asking.
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::clipboard()->text() == armour; }, 20000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            window->RefreshCommandStates();
            return window->Button(MainDialog::ControlId::Paste)->isEnabled();
        },
        20000));
    Press(MainDialog::ControlId::Paste);
    EXPECT_EQ(window->TextBox()->toPlainText(), armour);
    Press(MainDialog::ControlId::Decrypt);
    EXPECT_EQ(window->TextBox()->toPlainText(), text);
    EXPECT_EQ(window->SubjectBox()->text(), QStringLiteral("via X"));
}

}  // namespace
}  // namespace kalmo
