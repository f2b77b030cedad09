// The main window itself: where its controls sit and how they follow the
// window's size, user timing, the keyboard, the About box, the help page,
// and the seed file written on closing.
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/AboutDialog.h"
#include "app/AppTexts.h"
#include "gui/GuiSupport.h"
#include "gui/UrlCatcher.h"
#include "support/NamedFont.h"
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

using Id = MainDialog::ControlId;

constexpr Id kButtons[] = {Id::Copy, Id::Paste, Id::Encrypt, Id::Decrypt, Id::Reply, Id::QuickWipe, Id::ShowKeys, Id::Help};

// Where a control lies in the window's own coordinates.
QRect InWindow(const MainDialog& window, const QWidget* control) {
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

// The look of the window: the art panel at the left with the animation on
// it; beside it the frame with the picture buttons in a row and the status
// box at its right end, under it the subject row, under that the text box.
// Whatever the size, the buttons and the panel's width stay; the text box
// takes the room gained.
TEST_F(MainDialogTest, ControlsKeepTheirOrderAndTheTextBoxTakesTheRoom) {
    ShowActive();
    const auto at = [&](Id id) { return InWindow(*window, window->Control(id)); };
    QLabel* subjectLabel = window->findChild<QLabel*>(QStringLiteral("subjectLabel"));
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QRect panel = at(Id::Panel), frame = at(Id::Frame), text = at(Id::Text);
        EXPECT_LT(panel.right(), frame.left());
        EXPECT_TRUE(panel.contains(at(Id::Animation)));
        EXPECT_EQ(frame.left(), text.left());
        EXPECT_EQ(frame.right(), text.right());
        for (std::size_t i = 0; i < std::size(kButtons); ++i) {
            const QRect button = at(kButtons[i]);
            EXPECT_TRUE(frame.contains(button)) << i;
            EXPECT_EQ(button.size(), QSize(36, 36)) << "the picture's own size, button " << i;
            if (i > 0) {
                EXPECT_GT(button.left(), at(kButtons[i - 1]).right()) << i;
            }
        }
        const QRect status = at(Id::Status);
        EXPECT_TRUE(frame.contains(status));
        EXPECT_GT(status.left(), at(Id::Help).right());
        const QRect label = InWindow(*window, subjectLabel), subject = at(Id::Subject);
        EXPECT_GT(label.top(), frame.bottom());
        EXPECT_LT(label.right(), subject.left());
        EXPECT_EQ(subject.right(), frame.right());
        EXPECT_GT(text.top(), std::max(label.bottom(), subject.bottom()));
        EXPECT_LE(text.bottom(), window->rect().bottom());
    };
    check("first size");

    const QRect text = at(Id::Text), panel = at(Id::Panel), copy = at(Id::Copy);
    const int statusFromRight = at(Id::Frame).right() - at(Id::Status).right();
    const QSize start = window->size();
    window->resize(start + QSize(100, 50));
    ASSERT_TRUE(WaitUntil([&] { return window->size() == start + QSize(100, 50); }));
    check("grown");
    EXPECT_EQ(at(Id::Text).size(), text.size() + QSize(100, 50));
    EXPECT_EQ(at(Id::Panel).size(), panel.size() + QSize(0, 50));
    EXPECT_EQ(at(Id::Copy), copy);
    EXPECT_EQ(at(Id::Frame).right() - at(Id::Status).right(), statusFromRight) << "the status follows the edge";

    window->resize(start);
    ASSERT_TRUE(WaitUntil([&] { return window->size() == start; }));
    EXPECT_EQ(at(Id::Text), text);
}

// The minimum is what the layouts need: there every control is whole, in
// the window and apart from the others, and the text box still shows lines.
TEST_F(MainDialogTest, AtItsMinimumEveryControlIsWholeAndApart) {
    test::ExpectNamedMonospace();
    ShowActive();
    window->resize(100, 80);
    ASSERT_TRUE(WaitUntil([&] { return window->size() == window->minimumSize(); }));
    const QRect client = window->rect();
    std::vector<std::pair<Id, QRect>> seen;
    for (const Id id : {Id::Text, Id::Subject, Id::Status, Id::Copy, Id::Paste, Id::Encrypt, Id::Decrypt,
                        Id::QuickWipe, Id::ShowKeys, Id::Help}) {
        QWidget* control = window->Control(id);
        const QRect rect = InWindow(*window, control);
        EXPECT_TRUE(control->isVisible()) << static_cast<int>(id);
        EXPECT_TRUE(client.contains(rect)) << static_cast<int>(id);
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << static_cast<int>(id);
        for (const auto& [other, at] : seen)
            EXPECT_FALSE(at.intersects(rect)) << static_cast<int>(other) << " over " << static_cast<int>(id);
        seen.emplace_back(id, rect);
    }
    const QFontMetrics text(window->TextBox()->font());
    EXPECT_GE(window->TextBox()->viewport()->height(), 5 * text.lineSpacing());
}

// Run also under each named monospace font, at scale 1.5 and 2 and with a
// 144-dpi font on a 1280x800 screen (see CMakeLists.txt): every label shows
// its whole text, every box a whole line of its font, and the first
// placement keeps the window within the screen's free area.
TEST_F(MainDialogTest, NoLabelIsCutAndTheWindowFitsTheScreen) {
    test::ExpectNamedMonospace();
    ShowActive();
    QLabel* subjectLabel = window->findChild<QLabel*>(QStringLiteral("subjectLabel"));
    EXPECT_GE(subjectLabel->contentsRect().width(),
              subjectLabel->fontMetrics().horizontalAdvance(subjectLabel->text()));
    EXPECT_GE(subjectLabel->contentsRect().height(), subjectLabel->fontMetrics().height());
    QLabel* status = window->StatusText();
    for (const char* text : {kStatusNoKeysLoaded, kStatusKeysLoaded, kStatusNoKeysFound})
        EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(QString::fromLatin1(text)))
            << text;
    EXPECT_GE(status->contentsRect().height(), status->fontMetrics().height());
    // The subject box as high as its font needs (it was cut by a pixel once).
    EXPECT_GE(window->SubjectBox()->height(), window->SubjectBox()->sizeHint().height());
    EXPECT_GE(window->TextBox()->viewport()->height(), window->TextBox()->fontMetrics().lineSpacing());
    const QRect frame = InWindow(*window, window->Control(Id::Frame));
    for (const Id id : kButtons)
        EXPECT_TRUE(frame.contains(InWindow(*window, window->Control(id)))) << static_cast<int>(id);

    const QRect free = window->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(window->frameGeometry())) << "the window fits the free area";
    EXPECT_LE(window->minimumWidth(), free.width());
    EXPECT_LE(window->minimumHeight(), free.height());
}

// The About box, in the same settings: both lines and OK whole.
TEST(AboutBox, NoLabelIsCut) {
    AboutDialog about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    for (QLabel* line : {about.findChild<QLabel*>(QStringLiteral("version")),
                         about.findChild<QLabel*>(QStringLiteral("secondLine"))}) {
        ASSERT_NE(line, nullptr);
        EXPECT_GE(line->contentsRect().width(), line->fontMetrics().horizontalAdvance(line->text()))
            << line->text().toStdString();
        EXPECT_GE(line->contentsRect().height(), line->fontMetrics().height()) << line->text().toStdString();
    }
    auto* ok = about.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_GE(ok->width(), ok->sizeHint().width());
    EXPECT_TRUE(about.screen()->availableGeometry().contains(about.frameGeometry()));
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
        MainDialog::ControlId::Copy,      MainDialog::ControlId::Paste,    MainDialog::ControlId::Encrypt,
        MainDialog::ControlId::Decrypt,   MainDialog::ControlId::Reply,    MainDialog::ControlId::QuickWipe,
        MainDialog::ControlId::ShowKeys,  MainDialog::ControlId::Help,     MainDialog::ControlId::Subject,
        MainDialog::ControlId::Text};
    const auto place = [&](Id id) { return InWindow(*window, window->Control(id)); };
    for (std::size_t i = 1; i < 8; ++i) EXPECT_LT(place(order[i - 1]).x(), place(order[i]).x());
    EXPECT_LT(place(order[7]).y(), place(Id::Subject).y());
    EXPECT_LT(place(Id::Subject).y(), place(Id::Text).y());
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
    const int bottom = window->height() - 2;
    QTest::mouseMove(window.get(), QPoint(window->width() / 2, bottom));
    QTest::mouseMove(window.get(), QPoint(window->width() / 2 + 10, bottom));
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
    // About, then the remembered choices for writing, ticks of their own.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions.front()->text(), QString::fromLatin1(kAboutMenuText));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QString::fromLatin1(kMenuCopyAfterEncrypt));
    EXPECT_EQ(actions[3]->text(), QString::fromLatin1(kMenuQuoteInReply));
    EXPECT_TRUE(actions[2]->isCheckable() && actions[3]->isCheckable());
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
    const QRect moved(free.topLeft() + QPoint(30, 40), window->minimumSize() + QSize(20, 30));
    window->setGeometry(moved);
    ASSERT_TRUE(WaitUntil([&] { return window->geometry() == moved; }));
    const QSize text = window->TextBox()->size();
    window->close();
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));

    MainDialog again(nullptr, dir.Path());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), moved);
    EXPECT_EQ(again.TextBox()->size(), text) << "laid out as it was";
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
