// The main window itself: where its controls sit and how they follow the
// window's size, user timing, the keyboard, the About box, the help page,
// and the seed file written on closing.
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/AppTexts.h"
#include "app/WindowLayout.h"
#include "gui/GuiSupport.h"
#include "gui/UrlCatcher.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::WaitUntil;

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ForgetWindowPlace();
        window = std::make_unique<MainDialog>(nullptr, dir.Path());
    }

    void ShowActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }));
    }

    ProgramDir dir;
    std::unique_ptr<MainDialog> window;
};

struct Placement {
    MainDialog::ControlId id;
    QRect rect;
};

TEST_F(MainDialogTest, ControlsSitAtTheirPlacesAndFollowTheWindowSize) {
    ShowActive();
    // The window's plan at its default size. The subject label is as wide
    // as its text needs, at least 53 pixels; the subject box follows it.
    QLabel* subjectLabel = window->findChild<QLabel*>(QStringLiteral("subjectLabel"));
    const int labelWidth = std::max(53, subjectLabel->sizeHint().width());
    const int subjectX = 135 + labelWidth + 16;
    const Placement atStart[] = {
        {MainDialog::ControlId::Text, {135, 117, 390, 315}},
        {MainDialog::ControlId::Subject, {subjectX, 80, 525 - subjectX, 24}},
        {MainDialog::ControlId::Status, {425, 23, 87, 26}},
        {MainDialog::ControlId::Frame, {135, 5, 390, 54}},
        {MainDialog::ControlId::Panel, {11, 11, 108, 421}},
        {MainDialog::ControlId::Copy, {147, 18, 36, 36}},
        {MainDialog::ControlId::Paste, {186, 18, 36, 36}},
        {MainDialog::ControlId::Encrypt, {225, 18, 36, 36}},
        {MainDialog::ControlId::Decrypt, {264, 18, 36, 36}},
        {MainDialog::ControlId::QuickWipe, {303, 18, 36, 36}},
        {MainDialog::ControlId::ShowKeys, {342, 18, 36, 36}},
        {MainDialog::ControlId::Help, {381, 18, 36, 36}},
    };
    for (const auto& [id, rect] : atStart)
        EXPECT_EQ(window->Control(id)->geometry(), rect) << "control " << static_cast<int>(id);
    const QRect label = subjectLabel->geometry();
    EXPECT_EQ(label, QRect(135, 80, labelWidth, 23));
    const QPoint animationAt = window->Control(MainDialog::ControlId::Animation)->pos();
    EXPECT_EQ(animationAt, QPoint(20, 34));

    // The text box and the frame grow with the width, the text box and the
    // panel with the height; the status follows the right edge; nothing else
    // moves.
    const QSize start = window->size();
    window->resize(start + QSize(100, 50));
    ASSERT_TRUE(WaitUntil([&] { return window->size() == start + QSize(100, 50); }));
    const Placement grown[] = {
        {MainDialog::ControlId::Text, {135, 117, 490, 365}},
        {MainDialog::ControlId::Subject, {subjectX, 80, 625 - subjectX, 24}},
        {MainDialog::ControlId::Status, {525, 23, 87, 26}},
        {MainDialog::ControlId::Frame, {135, 5, 490, 54}},
        {MainDialog::ControlId::Panel, {11, 11, 108, 471}},
        {MainDialog::ControlId::Copy, {147, 18, 36, 36}},
        {MainDialog::ControlId::Help, {381, 18, 36, 36}},
    };
    for (const auto& [id, rect] : grown)
        EXPECT_EQ(window->Control(id)->geometry(), rect) << "control " << static_cast<int>(id);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("subjectLabel"))->geometry(), label);
    EXPECT_EQ(window->Control(MainDialog::ControlId::Animation)->pos(), animationAt);

    // Shrinking back gives the default places again, whatever came between.
    window->resize(start);
    ASSERT_TRUE(WaitUntil([&] { return window->size() == start; }));
    EXPECT_EQ(window->TextBox()->size(), QSize(390, 315));
    EXPECT_EQ(window->StatusText()->x(), 425);
}

// About two thirds of the default size each way, so that the window fits a
// small screen at scale 2; at the minimum the panel gives way and every
// control still has room, none over another.
TEST_F(MainDialogTest, ShrinksToAboutTwoThirdsWithEveryControlInReach) {
    const QSize standard = DefaultClientSize(window->Unit());
    const QSize minimum = window->minimumSize();
    EXPECT_NEAR(minimum.width() * 3.0 / standard.width(), 2.0, 0.05);
    EXPECT_NEAR(minimum.height() * 3.0 / standard.height(), 2.0, 0.05);
    ShowActive();
    window->resize(200, 150);
    ASSERT_TRUE(WaitUntil([&] { return window->size() == minimum; }));
    const QRect client = window->rect();
    QWidgetList seen;
    for (const auto id : {MainDialog::ControlId::Text, MainDialog::ControlId::Subject, MainDialog::ControlId::Status,
                          MainDialog::ControlId::Copy, MainDialog::ControlId::Paste, MainDialog::ControlId::Encrypt,
                          MainDialog::ControlId::Decrypt, MainDialog::ControlId::QuickWipe,
                          MainDialog::ControlId::ShowKeys, MainDialog::ControlId::Help}) {
        QWidget* control = window->Control(id);
        EXPECT_TRUE(control->isVisible()) << static_cast<int>(id);
        EXPECT_TRUE(client.contains(control->geometry())) << static_cast<int>(id);
        for (QWidget* other : seen)
            EXPECT_FALSE(other->geometry().intersects(control->geometry()))
                << other->objectName().toStdString() << " over " << control->objectName().toStdString();
        seen << control;
    }
    EXPECT_GE(window->TextBox()->height(), 150);
}

// Run also at scale 1.5 and 2 and with a 144-dpi font (see CMakeLists.txt):
// every label shows its whole text, the buttons sit in their frame, and the
// first placement keeps the title bar on the screen and the window within
// it wherever the minimum allows.
TEST_F(MainDialogTest, NoLabelIsCutAndTheWindowFitsTheScreen) {
    ShowActive();
    QLabel* subjectLabel = window->findChild<QLabel*>(QStringLiteral("subjectLabel"));
    EXPECT_GE(subjectLabel->contentsRect().width(),
              subjectLabel->fontMetrics().horizontalAdvance(subjectLabel->text()));
    QLabel* status = window->StatusText();
    for (const char* text : {kStatusNoKeysLoaded, kStatusKeysLoaded, kStatusNoKeysFound})
        EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(QString::fromLatin1(text)))
            << text;
    EXPECT_GE(status->contentsRect().height(), status->fontMetrics().height());
    EXPECT_GE(window->SubjectBox()->height(), window->SubjectBox()->minimumSizeHint().height());
    const QRect frame = window->Control(MainDialog::ControlId::Frame)->geometry();
    for (const auto id : {MainDialog::ControlId::Copy, MainDialog::ControlId::Help})
        EXPECT_TRUE(frame.contains(window->Control(id)->geometry())) << static_cast<int>(id);
    for (const auto id : {MainDialog::ControlId::Help, MainDialog::ControlId::Subject})
        EXPECT_FALSE(status->geometry().intersects(window->Control(id)->geometry())) << static_cast<int>(id);

    const QRect free = window->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(window->frameGeometry().topLeft()));
    if (free.width() >= window->minimumWidth() + 16 && free.height() >= window->minimumHeight() + 48)
        EXPECT_TRUE(free.contains(window->frameGeometry())) << "the window fits the free area";
    else
        EXPECT_EQ(window->size(), window->minimumSize());
}

TEST_F(MainDialogTest, TextsTooltipsWithShortcutsAccessibleNamesAndTabOrder) {
    EXPECT_EQ(window->windowTitle(), QString::fromLatin1(kAppTitle));
    EXPECT_EQ(window->StatusText()->text(), QString::fromLatin1(kStatusNoKeysLoaded));
    EXPECT_FALSE(window->Button(MainDialog::ControlId::ShowKeys)->isEnabled());
    EXPECT_EQ(window->Button(MainDialog::ControlId::Help)->TooltipText(), QStringLiteral("Help me (F1)"));
    EXPECT_EQ(window->Button(MainDialog::ControlId::Encrypt)->TooltipText(), QStringLiteral("Encrypt text (Ctrl+E)"));
    EXPECT_EQ(window->Button(MainDialog::ControlId::QuickWipe)->TooltipText(),
              QStringLiteral("Quick wipe (Ctrl+Shift+Del)"));

    // Every control a screen reader reaches has a name.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabledTo(window.get())) continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_EQ(window->Button(MainDialog::ControlId::Copy)->accessibleName(), QString::fromLatin1(kTipCopy));
    EXPECT_EQ(window->TextBox()->accessibleName(), QString::fromLatin1(kAccessibleText));

    // Tab follows the eye: the buttons left to right, the subject, the text.
    const MainDialog::ControlId order[] = {
        MainDialog::ControlId::Copy,    MainDialog::ControlId::Paste,     MainDialog::ControlId::Encrypt,
        MainDialog::ControlId::Decrypt, MainDialog::ControlId::QuickWipe, MainDialog::ControlId::ShowKeys,
        MainDialog::ControlId::Help,    MainDialog::ControlId::Subject,   MainDialog::ControlId::Text};
    for (std::size_t i = 1; i < 7; ++i) EXPECT_LT(window->Control(order[i - 1])->x(), window->Control(order[i])->x());
    EXPECT_LT(window->Control(order[6])->y(), window->SubjectBox()->y());
    EXPECT_LT(window->SubjectBox()->y(), window->TextBox()->y());
    QWidget* at = window->Control(order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget* next = at->nextInFocusChain();
        while (next != nullptr && next != at && (next->focusPolicy() & Qt::TabFocus) == 0 &&
               next != window->Control(order[i]))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, window->Control(order[i])) << "after control " << static_cast<int>(order[i - 1]);
        at = window->Control(order[i]);
    }

    ShowActive();
    EXPECT_TRUE(WaitUntil([&] { return window->TextBox()->hasFocus(); }));
}

TEST_F(MainDialogTest, TicksComeFromTheBareSurfaceAndFromEditsOnly) {
    ShowActive();
    const auto ticks = [&] { return window->Ticks().size(); };
    ASSERT_EQ(ticks(), 0u);

    // Over a button and over the text box: theirs, not the window's.
    QWidget* copy = window->Button(MainDialog::ControlId::Copy);
    QTest::mouseMove(copy, QPoint(10, 10));
    QTest::mouseMove(copy, QPoint(20, 12));
    QTest::mouseMove(window->TextBox()->viewport(), QPoint(40, 40));
    QTest::mouseMove(window->TextBox()->viewport(), QPoint(60, 50));
    QTest::mouseMove(window->SubjectBox(), QPoint(30, 8));
    test::RunEventsFor(30);
    EXPECT_EQ(ticks(), 0u);

    // The bare surface below the text box, and the labels, which let moves
    // through to the surface: one value per move.
    QTest::mouseMove(window.get(), QPoint(300, 450));
    QTest::mouseMove(window.get(), QPoint(310, 452));
    QTest::mouseMove(window->findChild<QLabel*>(QStringLiteral("subjectLabel")), QPoint(5, 5));
    QTest::mouseMove(window->StatusText(), QPoint(5, 5));
    test::RunEventsFor(30);
    EXPECT_EQ(ticks(), 4u);

    // Every change of either box, typed one character at a time.
    QTest::keyClicks(window->TextBox(), QStringLiteral("abc"));
    EXPECT_EQ(ticks(), 7u);
    QTest::keyClicks(window->SubjectBox(), QStringLiteral("xy"));
    EXPECT_EQ(ticks(), 9u);

    // Recorded in order from a clock that does not run backwards (short of
    // its wrap after 49 days).
    const auto& values = window->Ticks();
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_LE(values[i - 1], values[i]);
}

TEST_F(MainDialogTest, EnterInTheSubjectMovesOnInsteadOfClosing) {
    ShowActive();
    QTest::keyClicks(window->SubjectBox(), QStringLiteral("Meeting"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        window->SubjectBox()->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return window->SubjectBox()->hasFocus(); }));
        QTest::keyClick(window->SubjectBox(), key);
        test::RunEventsFor(20);
        EXPECT_TRUE(window->isVisible()) << "key " << key;
        EXPECT_TRUE(window->TextBox()->hasFocus()) << "key " << key;
    }
    EXPECT_EQ(window->SubjectBox()->text(), QStringLiteral("Meeting"));

    // In the text box Enter is a line break.
    QTest::keyClicks(window->TextBox(), QStringLiteral("a"));
    QTest::keyClick(window->TextBox(), Qt::Key_Return);
    QTest::keyClicks(window->TextBox(), QStringLiteral("b"));
    EXPECT_EQ(window->TextBox()->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(window->isVisible());
}

// Escape ends the window only while there is nothing to lose; the close box
// ends it whatever it holds.
TEST_F(MainDialogTest, EscapeClosesOnlyAnEmptyWindow) {
    struct Case {
        const char* text;
        const char* subject;
        bool closes;
    };
    const Case cases[] = {{"", "", true}, {"typed", "", false}, {"", "subject only", false}, {"\n", "s", false}};
    for (const Case& c : cases) {
        MainDialog w(nullptr, dir.Path());
        w.TextBox()->setPlainText(QString::fromLatin1(c.text));
        w.SubjectBox()->setText(QString::fromLatin1(c.subject));
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        for (QWidget* target : {static_cast<QWidget*>(w.TextBox()), static_cast<QWidget*>(w.SubjectBox()),
                                static_cast<QWidget*>(w.Button(MainDialog::ControlId::Copy))}) {
            if (!w.isVisible()) break;
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            test::RunEventsFor(10);
        }
        EXPECT_EQ(!w.isVisible(), c.closes) << "text '" << c.text << "' subject '" << c.subject << "'";
        if (!c.closes) {
            EXPECT_EQ(w.TextBox()->toPlainText(), QString::fromLatin1(c.text));
            w.close();
            EXPECT_TRUE(WaitUntil([&] { return !w.isVisible(); })) << "the close box ends it all the same";
        }
    }
}

TEST_F(MainDialogTest, ClosingWritesTheSeedFileEvenWhenNothingWasDone) {
    const std::string before = ProgramDir::ReadFile(dir.SeedFile());
    std::filesystem::remove(dir.SeedFile());
    ShowActive();
    window->close();
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));

    const std::string after = ProgramDir::ReadFile(dir.SeedFile());
    ASSERT_FALSE(after.empty());
    // 256 words, each "%u" and CR LF, and not the words the run started from.
    std::size_t crlf = 0;
    for (std::size_t at = 0; (at = after.find("\r\n", at)) != std::string::npos; at += 2) ++crlf;
    EXPECT_EQ(crlf, 256u);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 256);
    EXPECT_EQ(after.find_first_not_of("0123456789\r\n"), std::string::npos);
    EXPECT_NE(after, before);
}

TEST_F(MainDialogTest, EscapeAndDestructionAlsoWriteTheSeedFile) {
    ShowActive();
    std::filesystem::remove(dir.SeedFile());
    QTest::keyClick(window->TextBox(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(std::filesystem::exists(dir.SeedFile()));

    // A window torn down without being closed still leaves its state.
    auto second = std::make_unique<MainDialog>(nullptr, dir.Path());
    std::filesystem::remove(dir.SeedFile());
    second.reset();
    EXPECT_TRUE(std::filesystem::exists(dir.SeedFile()));
}

// Stands in for an input method that commits its pending text into the box
// as the window loses the keyboard on being hidden.
class CommitOnHide : public QWidget {
public:
    CommitOnHide(MainDialog& window, bool& hidden, bool& windowWhole)
        : QWidget(&window), box(window.TextBox()), hidden(hidden), windowWhole(windowWhole) {}

protected:
    void hideEvent(QHideEvent*) override {
        hidden = true;
        windowWhole = qobject_cast<MainDialog*>(parentWidget()) != nullptr;
        box->insertPlainText(QStringLiteral("x"));
    }

private:
    QPlainTextEdit* box;
    bool& hidden;
    bool& windowWhole;
};

TEST_F(MainDialogTest, ADestroyedWindowIsHiddenWhileItIsStillWhole) {
    ShowActive();
    bool hidden = false, whole = false;
    (new CommitOnHide(*window, hidden, whole))->show();
    window.reset();
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(whole);
}

TEST_F(MainDialogTest, TheSurfaceMenuOpensTheAboutBox) {
    ShowActive();
    ModalResponder responder;
    const auto actions = window->SurfaceMenu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.front()->text(), QString::fromLatin1(kAboutMenuText));
    actions.front()->trigger();
    EXPECT_EQ(responder.log, std::vector<std::string>{std::string("about:") + kAboutVersion});
}

// Without a browser the page opens in a window of the program's own.
TEST_F(MainDialogTest, HelpWithoutABrowserShowsThePageItself) {
    window->SetUrlOpener([](const QUrl&) { return false; });
    ShowActive();
    window->Button(MainDialog::ControlId::Help)->click();
    ASSERT_NE(window->HelpWindow(), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return window->HelpWindow()->isVisible(); }));
    auto* browser = window->HelpWindow()->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Quick wipe")));
    // Asked again, the same window serves.
    QWidget* first = window->HelpWindow();
    window->OnHelp();
    EXPECT_EQ(window->HelpWindow(), first);
}

// The window comes back at the size and place it was closed with; the
// first time it fits the screen's free area.
TEST_F(MainDialogTest, RemembersItsSizeAndPlace) {
    ShowActive();
    const QRect free = window->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(window->frameGeometry())) << "the first placement fits the screen";
    const QRect moved(free.topLeft() + QPoint(30, 40), QSize(500, 400));
    window->setGeometry(moved);
    ASSERT_TRUE(WaitUntil([&] { return window->geometry() == moved; }));
    window->close();
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));

    MainDialog again(nullptr, dir.Path());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), moved);
    EXPECT_EQ(again.TextBox()->size(), QSize(390, 315 - 70)) << "the panel gives up its width first";
}

TEST_F(MainDialogTest, HelpOpensTheShippedPageAsALocalFile) {
    test::UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Catch");
    window->Button(MainDialog::ControlId::Help)->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(catcher.urls.size(), 1);
    ASSERT_TRUE(catcher.urls.front().isLocalFile());
    const std::string page = ProgramDir::ReadFile(catcher.urls.front().toLocalFile().toStdString());
    EXPECT_NE(page.find("<html"), std::string::npos);
    // Asked twice, the same copy serves.
    EXPECT_EQ(window->HelpPagePath(), catcher.urls.front().toLocalFile());
}

}  // namespace
}  // namespace kalmo
