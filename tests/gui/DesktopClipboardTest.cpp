// The window against a real desktop clipboard, with a command-line tool as
// the other program: on X11 xclip, on Wayland wl-copy and wl-paste. A block
// copied out of the window reaches the tool byte for byte, and a block the
// tool offers is pasted and decrypted. Run by x11_clipboard_test.sh under
// Xvfb and by wayland_clipboard_test.sh under a compositor on Xvfb; skipped
// on any other platform.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtTest/QTest>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "gui/GuiSupport.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::WaitUntil;

// The other program's side of the clipboard on this platform.
struct ClipboardTool {
    QString copy;  // reads the block from a file named last, offers it
    QStringList copyArguments;
    QString paste;  // prints what the clipboard holds
    QStringList pasteArguments;
};

std::optional<ClipboardTool> ToolForPlatform() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb"))
        return ClipboardTool{QStringLiteral("xclip"),
                             {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                             QStringLiteral("xclip"),
                             {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}};
    if (platform.startsWith(QStringLiteral("wayland")))
        return ClipboardTool{QStringLiteral("wl-copy"), {}, QStringLiteral("wl-paste"), {QStringLiteral("-n")}};
    return std::nullopt;
}

class DesktopClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<ClipboardTool> found = ToolForPlatform();
        if (!found) GTEST_SKIP() << "needs an X server or a Wayland compositor";
        tool = *found;
        for (const QString& program : {tool.copy, tool.paste})
            if (QStandardPaths::findExecutable(program).isEmpty()) GTEST_SKIP() << "needs " << program.toStdString();
        dir.AddKey("alice@example.com#.privrsa");
        dir.AddKey("alice@example.com#.pubrsa");
        responder.passphrases = {{"alice@example.com", "alice secret"}};
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
        if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
            window->showMaximized();
        else
            window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        test::RunDiscovery(*window);
        ASSERT_EQ(window->PublicKeyAddresses(), std::vector<std::string>{"alice@example.com"});
        // On Wayland only the window with the keyboard focus may use the
        // clipboard.
        window->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }, 10000));
    }

    // Under Weston on its X11 back end (wayland_clipboard_test.sh names the
    // compositor's X window): a click into the middle of the output, which
    // the maximised window fills, gives the window the keyboard focus. Only
    // a real input event does: Wayland lets no client take the focus, and
    // only the focused window is told of a new clipboard owner.
    void ClickIntoTheWindow() {
        const QByteArray compositor = qgetenv("KALMO_TEST_COMPOSITOR_WINDOW");
        if (compositor.isEmpty()) return;
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--name"), QString::fromLocal8Bit(compositor),
                           QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%1"),
                           QStringLiteral("512"), QStringLiteral("384"), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Runs a tool while this process keeps answering the display server:
    // the window owns the clipboard and must serve the tool's request itself.
    QByteArray Run(const QString& program, const QStringList& arguments, bool captureOutput) {
        QProcess process;
        // A copying tool leaves a child behind that owns the selection; it
        // must not hold our pipe open.
        if (!captureOutput) process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
        EXPECT_TRUE(WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return captureOutput ? process.readAllStandardOutput() : QByteArray();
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

    ClipboardTool tool;
    ProgramDir dir;
    ModalResponder responder;
    std::unique_ptr<MainDialog> window;
};

TEST_F(DesktopClipboard, ABlockCopiedOutReachesAnotherProgramUnchanged) {
    const QString armour = EncryptToAlice(QString::fromUtf8("Hello over X\nGr\xc3\xbc\xc3\x9f"
                                                            "e"),
                                          QString());
    ASSERT_TRUE(armour.startsWith(QStringLiteral("--Begin Kalmo 1.1--")));
    Press(MainDialog::ControlId::Copy);
    const QByteArray out = Run(tool.paste, tool.pasteArguments, true);
    EXPECT_EQ(out, armour.toUtf8());
}

// Plaintext copied out is there for another program until the delay runs
// out, and gone from the display server's clipboard after it.
TEST_F(DesktopClipboard, PlaintextCopiedOutIsGoneAfterTheDelay) {
    // Under Weston the window's own offers race the reading tool for the
    // input serial, so that neither the copy nor the clearing lands reliably.
    if (!qgetenv("KALMO_TEST_COMPOSITOR_WINDOW").isEmpty()) GTEST_SKIP() << "X11 only";
    std::function<void()> due;
    window->Clearing().SetSchedule(
        [&](std::chrono::milliseconds, std::function<void()> then) { due = std::move(then); });
    const QString text = QString::fromUtf8("meet at noon, K\xc3\xb6ln");
    window->TextBox()->setPlainText(text);
    Press(MainDialog::ControlId::Copy);
    EXPECT_EQ(Run(tool.paste, tool.pasteArguments, true), text.toUtf8());
    ASSERT_TRUE(due);
    std::exchange(due, nullptr)();
    EXPECT_EQ(window->StatusText()->text(), QString::fromLatin1(kStatusClipboardCleared));
    // An empty clipboard: the tool says there is nothing, or gives nothing.
    QProcess reader;
    reader.start(tool.paste, tool.pasteArguments);
    ASSERT_TRUE(reader.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return reader.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(reader.readAllStandardOutput(), QByteArray());
}

// The block is taken in by Paste and Decrypt, or by the tray menu's
// Decrypt clipboard, which leaves the clipboard as it was.
class OfferedBlock : public DesktopClipboard, public ::testing::WithParamInterface<bool> {};

TEST_P(OfferedBlock, IsPastedAndDecrypted) {
    const bool throughTray = GetParam();
    const QString text = QString::fromUtf8("Pasted in from xclip\nK\xc3\xb6ln, line two");
    const QString armour = EncryptToAlice(text, QStringLiteral("via X"));
    window->OnQuickWipe();
    // The tool takes the clipboard from the window with something else, so
    // that only its second offer can bring the block back. (The window
    // setting the text itself would, on Wayland, stamp the clipboard with
    // an input serial the tool's next offer may not beat.)
    QTemporaryFile other, block;
    ASSERT_TRUE(other.open() && block.open());
    other.write("not the block");
    other.flush();
    block.write(armour.toUtf8());
    block.flush();

    // The window learns of the new owner from the display server, not by
    // asking. A Wayland compositor tells only the window with the keyboard
    // focus, which the tool takes for a moment: a window mapped anew gets
    // it back.
    const auto offer = [&](const QTemporaryFile& file, const QString& expected) {
        QProcess copier;
        copier.setStandardInputFile(file.fileName());
        copier.setStandardOutputFile(QProcess::nullDevice());
        copier.start(tool.copy, tool.copyArguments);
        if (!copier.waitForStarted(5000)) return false;
        if (!WaitUntil([&] { return copier.state() == QProcess::NotRunning; }, 10000)) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (WaitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }, attempt == 0 ? 2000 : 5000))
                return true;
            ClickIntoTheWindow();
        }
        return false;
    };
    ASSERT_TRUE(offer(other, QStringLiteral("not the block")));
    const bool arrived = offer(block, armour);
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }, 5000));
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(WaitUntil(
        [&] {
            window->RefreshCommandStates();
            return window->Button(MainDialog::ControlId::Paste)->isEnabled();
        },
        20000));
    if (throughTray) {
        window->Tray().Action(TrayMenu::Item::DecryptClipboard)->trigger();
        EXPECT_TRUE(WaitUntil([&] { return window->TextBox()->toPlainText() == text; }, 5000));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), armour);
    } else {
        Press(MainDialog::ControlId::Paste);
        EXPECT_EQ(window->TextBox()->toPlainText(), armour);
        Press(MainDialog::ControlId::Decrypt);
        EXPECT_EQ(window->TextBox()->toPlainText(), text);
    }
    EXPECT_EQ(window->SubjectBox()->text(), QStringLiteral("via X"));
}

INSTANTIATE_TEST_SUITE_P(Desktop, OfferedBlock, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ThroughTheTrayMenu" : "ThroughTheButtons");
                         });

}  // namespace
}  // namespace kalmo
