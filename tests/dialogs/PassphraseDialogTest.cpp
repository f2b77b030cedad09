/*
 * Tests for the passphrase prompt, mostly through the static Ask, which shows the modal dialog and
 * returns the confirmed text, or nullopt when the user cancels. AskDriven wraps Ask in RunModal
 * with a 15-second deadline and passes the driver the dialog and its controls, which Find looks up
 * by object name. Drivers type with QTest and end by clicking OK or Cancel or closing the window,
 * because RunModal reports a dialog left open. Some tests build a PassphraseDialog directly and
 * call exec(), so its fields and Passphrase() can still be read after it closes. Tests that change
 * the application font or the clipboard restore or clear them.
 */
#include "dialogs/PassphraseDialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "ModalDriver.h"

namespace kalmo {
namespace {

// Raw pointers into the open dialog, valid only while it exists. masked and plain are two line
// edits that the hideTyping box swaps between.
struct Fields {
    QTextEdit* keyField;
    QLineEdit* masked;
    QLineEdit* plain;
    QCheckBox* hideTyping;
    QPushButton* ok;
    QPushButton* cancel;
};

Fields Find(QDialog* d) {
    Fields p{d->findChild<QTextEdit*>("keyField"),   d->findChild<QLineEdit*>("maskedField"),
            d->findChild<QLineEdit*>("plainField"), d->findChild<QCheckBox*>("hideTyping"),
            d->findChild<QPushButton*>("ok"),       d->findChild<QPushButton*>("cancel")};
    // A missing control is reported as a failure, but the struct is still returned with that
    // pointer null.
    EXPECT_TRUE(p.keyField && p.masked && p.plain && p.hideTyping && p.ok && p.cancel);
    return p;
}

std::optional<std::string> AskDriven(const std::function<void(QDialog*, const Fields&)>& drive,
                                     const std::string& keyText = "Alice Example <alice@example.com>",
                                     bool retry = false) {
    // Starts as "not asked", so a run where Ask never assigns fails against both an empty
    // passphrase and nullopt.
    std::optional<std::string> result = std::string("not asked");
    test::RunModal([&] { result = PassphraseDialog::Ask(nullptr, keyText, retry); },
                   [&](QDialog* d) { drive(d, Find(d)); }, 15000);
    return result;
}

TEST(PassphraseDialog, OpensMaskedFocusedOnTopWithTheKeyNamed) {
    AskDriven([](QDialog* d, const Fields& p) {
        // The title is compared verbatim.
        EXPECT_EQ(d->windowTitle().toStdString(), "ZuvirUriv - Enter passphrase");
        EXPECT_TRUE(d->isModal());
        // retry defaults to false, so the retry line starts hidden; likewise no reason is passed,
        // so reasonLine stays hidden.
        EXPECT_FALSE(d->findChild<QLabel*>("retryLine")->isVisible());
        EXPECT_EQ(p.keyField->toPlainText().toStdString(), "Alice Example <alice@example.com>");
        // Shown, never read as markup, and selectable to be read out.
        EXPECT_TRUE(p.keyField->isReadOnly());
        EXPECT_FALSE(p.keyField->acceptRichText());
        EXPECT_TRUE(p.keyField->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(d->findChild<QLabel*>("reasonLine")->isVisible());
        EXPECT_TRUE(p.hideTyping->isChecked());
        EXPECT_TRUE(p.masked->isVisible());
        EXPECT_EQ(p.masked->echoMode(), QLineEdit::Password);
        // The clear field exists from the start with Normal echo but stays hidden until hideTyping
        // is unchecked.
        EXPECT_FALSE(p.plain->isVisible());
        EXPECT_EQ(p.plain->echoMode(), QLineEdit::Normal);
        // Focus starts in the masked field, so typing goes straight in, and OK is the default
        // button, so Return accepts.
        EXPECT_EQ(d->focusWidget(), p.masked);
        EXPECT_TRUE(p.ok->isDefault());
        // Cancel closes the dialog, as RunModal requires.
        p.cancel->click();
    });
}

// Three characters masked, a fourth in clear, then masked again: nothing is
// lost or reordered, the cursor follows the text, and the focus follows the
// field in use.
TEST(PassphraseDialog, SwitchingFieldsKeepsTheTypedText) {
    auto result = AskDriven([](QDialog* d, const Fields& p) {
        // keyClicks goes to the focused widget, which is the masked field at this point.
        QTest::keyClicks(d->focusWidget(), "abc");
        EXPECT_EQ(p.masked->text().toStdString(), "abc");
        // The masked field's place is recorded before the swap so the clear field can be compared
        // with it.
        const QRect place = p.masked->geometry();

        p.hideTyping->click();
        // Showing and hiding only schedule a relayout; activate() applies it now so the geometries
        // can be compared.
        d->layout()->activate();
        EXPECT_EQ(p.plain->geometry(), place) << "the clear field takes the masked one's place";
        EXPECT_FALSE(p.masked->isVisible());
        EXPECT_TRUE(p.plain->isVisible());
        EXPECT_EQ(p.plain->text().toStdString(), "abc");
        // 3 is the length of "abc": the text is copied with the cursor at its end.
        EXPECT_EQ(p.plain->cursorPosition(), 3);
        EXPECT_EQ(d->focusWidget(), p.plain);

        // This character goes into the clear field, which now has focus.
        QTest::keyClicks(d->focusWidget(), "d");

        p.hideTyping->click();
        EXPECT_TRUE(p.masked->isVisible());
        EXPECT_FALSE(p.plain->isVisible());
        // 4 is the length of "abcd", copied back from the clear field.
        EXPECT_EQ(p.masked->cursorPosition(), 4);
        EXPECT_EQ(d->focusWidget(), p.masked);
        p.ok->click();
    });
    EXPECT_EQ(result, std::optional<std::string>("abcd"));
}

struct ResultCase {
    const char* name;
    std::function<void(QDialog*, const Fields&)> drive;
    // nullopt means the dialog was cancelled or closed; an empty string means OK was pressed with
    // no text.
    std::optional<std::string> expected;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class PassphraseResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(PassphraseResult, ReturnsWhatTheUserConfirmed) { EXPECT_EQ(AskDriven(GetParam().drive), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PassphraseResult,
    ::testing::Values(ResultCase{"EmptyOk", [](QDialog*, const Fields& p) { p.ok->click(); }, std::string()},
                      ResultCase{"EnterAccepts",
                                 [](QDialog* d, const Fields&) {
                                     // Return accepts only because OK is the default button.
                                     QTest::keyClicks(d->focusWidget(), "pw");
                                     QTest::keyClick(d->focusWidget(), Qt::Key_Return);
                                 },
                                 std::string("pw")},
                      ResultCase{"CancelButton",
                                 [](QDialog* d, const Fields& p) {
                                     // Typed text is dropped on cancel; the result is still
                                     // nullopt.
                                     QTest::keyClicks(d->focusWidget(), "typed");
                                     p.cancel->click();
                                 },
                                 std::nullopt},
                      ResultCase{"Escape",
                                 [](QDialog* d, const Fields&) {
                                     QTest::keyClicks(d->focusWidget(), "typed");
                                     QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
                                 },
                                 std::nullopt},
                      ResultCase{"CloseBox", [](QDialog* d, const Fields&) { d->close(); }, std::nullopt},
                      // Text set from a literal (read-only storage) is returned and the
                      // wipe on close leaves it alone.
                      ResultCase{"TextFromLiteral",
                                 [](QDialog*, const Fields& p) {
                                     p.masked->setText(QStringLiteral("literal"));
                                     p.ok->click();
                                 },
                                 std::string("literal")},
                      ResultCase{"OkWhileTypingInClear",
                                 [](QDialog* d, const Fields& p) {
                                     // Unchecking hideTyping moves focus to the clear field, so
                                     // the text is typed there, and OK must return what is in the
                                     // field currently in use.
                                     p.hideTyping->click();
                                     QTest::keyClicks(d->focusWidget(), "in clear");
                                     p.ok->click();
                                 },
                                 std::string("in clear")},
                      // The keychain hands the bytes to the key decoder as they are.
                      ResultCase{"NonAsciiAsUtf8",
                                 [](QDialog*, const Fields& p) {
                                     // The expected value is the same byte literal given to
                                     // fromUtf8, so the result has to be the UTF-8 encoding of the
                                     // field text.
                                     p.masked->setText(QString::fromUtf8("p\xC3\xA4ss \xE2\x82\xAC"));
                                     p.ok->click();
                                 },
                                 std::string("p\xC3\xA4ss \xE2\x82\xAC")}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

// The dialog is activated when it appears and then leaves the focus where
// the user puts it: on its own controls, or in another window, across many
// seconds.
TEST(PassphraseDialog, NeverTakesTheFocusBack) {
    auto result = AskDriven(
        [](QDialog* d, const Fields& p) {
            p.cancel->setFocus();
            // The wait is for the focus change to take effect; WaitFor with a predicate that is
            // never true then just keeps events running for 2.5 s, long enough for any pending
            // refocus timer to fire.
            ASSERT_TRUE(test::WaitFor([&] { return d->focusWidget() == p.cancel; }, 1000));
            test::WaitFor([] { return false; }, 2500);
            EXPECT_EQ(d->focusWidget(), p.cancel);

            // A window of its own that the modal dialog does not block.
            QLineEdit other(d);
            // With d as parent and Qt::Window, this is a separate top-level window that is still a
            // child of the modal dialog.
            other.setWindowFlags(Qt::Window);
            other.show();
            other.activateWindow();
            other.setFocus();
            ASSERT_TRUE(test::WaitFor([&] { return other.hasFocus(); }, 2000));
            test::WaitFor([] { return false; }, 2500);
            EXPECT_TRUE(other.hasFocus());
            EXPECT_TRUE(other.isActiveWindow());
            // Closing the other window returns control to the dialog, which then takes one
            // character and accepts it.
            other.close();

            p.masked->setFocus();
            QTest::keyClicks(p.masked, "x");
            p.ok->click();
        },
        "Alice Example <alice@example.com>");
    EXPECT_EQ(result, std::optional<std::string>("x"));
}

TEST(PassphraseDialog, ARetrySaysTheLastPassphraseWasWrongAndChangesNothingElse) {
    // Both arrays are indexed by retry as a bool: slot 0 for the first run, slot 1 for the retry.
    std::vector<QString> texts[2];
    QSize sizes[2];
    for (const bool retry : {false, true}) {
        test::RunModal([&] { (void)PassphraseDialog::Ask(nullptr, "Bob <bob@example.org>", retry); },
                       [&](QDialog* d) {
                           auto* line = d->findChild<QLabel*>("retryLine");
                           ASSERT_NE(line, nullptr);
                           EXPECT_EQ(line->isVisible(), retry);
                           // The retry text is set even while the line is hidden.
                           EXPECT_EQ(line->text().toStdString(), "Wrong passphrase, try again");
                           const Fields p = Find(d);
                           if (retry) {
                               // One line, above the field it speaks of.
                               EXPECT_LT(line->geometry().bottom(), p.masked->geometry().top());
                               // Two font heights allow for margins while ruling out a line that
                               // wraps.
                               EXPECT_LE(line->height(), 2 * line->fontMetrics().height());
                           }
                           // The title, the other visible labels and the check box text are
                           // collected for each run; equal lists show that only the retry line
                           // differs.
                           texts[retry].push_back(d->windowTitle());
                           for (QLabel* label : d->findChildren<QLabel*>())
                               if (label != line && label->isVisible()) texts[retry].push_back(label->text());
                           texts[retry].push_back(p.hideTyping->text());
                           // Even on a retry the field starts empty and focused.
                           EXPECT_TRUE(p.masked->text().isEmpty());
                           EXPECT_EQ(d->focusWidget(), p.masked);
                           sizes[retry] = d->size();
                           p.cancel->click();
                       });
    }
    EXPECT_EQ(texts[0], texts[1]);
    // The visible retry line makes the dialog taller.
    EXPECT_GT(sizes[1].height(), sizes[0].height());
}

// A passphrase longer than any key is made with is refused whole, with a
// word, and the dialog stays; the longest one is taken as typed.
TEST(PassphraseDialog, RefusesAPassphraseOverTheLimitInsteadOfCuttingIt) {
    // 4096 characters is the longest passphrase accepted; 4097 is refused.
    const QString longest(4096, QLatin1Char('p'));
    const auto result = AskDriven([&](QDialog* d, const Fields& p) {
        p.masked->setText(longest + QStringLiteral("p"));
        p.ok->click();
        // ASSERT, because with the dialog closed the second attempt below would act on nothing.
        ASSERT_TRUE(d->isVisible());
        auto* line = d->findChild<QLabel*>("retryLine");
        EXPECT_TRUE(line->isVisible());
        // kPassphraseTooLongLine is shown in the same label the retry message uses.
        EXPECT_EQ(line->text().toStdString(), kPassphraseTooLongLine);
        // Exactly 4096 characters are then accepted and returned unchanged.
        p.masked->setText(longest);
        p.ok->click();
    });
    EXPECT_EQ(result, std::optional<std::string>(std::string(4096, 'p')));
}

// A passphrase from a password manager arrives through the clipboard.
TEST(PassphraseDialog, TakesAPastedPassphrase) {
    // The clipboard is filled before the dialog opens.
    QGuiApplication::clipboard()->setText(QStringLiteral("from the manager"));
    auto result = AskDriven([](QDialog* d, const Fields& p) {
        // Ctrl+V has to paste even though the field echoes in Password mode.
        QTest::keyClick(d->focusWidget(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(p.masked->text().toStdString(), "from the manager");
        p.ok->click();
    });
    EXPECT_EQ(result, std::optional<std::string>("from the manager"));
    // Cleared so later tests do not start with this text on the clipboard.
    QGuiApplication::clipboard()->clear();
}

// Every text is shown whole, "Hide typing" included, at any font size.
TEST(PassphraseDialog, NoTextIsCut) {
    for (const int points : {9, 14}) {
        // The application font is changed before the dialog is built, so its widgets pick up the
        // new size; the old font is restored after each run.
        QFont font = QApplication::font();
        const QFont before = font;
        font.setPointSize(points);
        QApplication::setFont(font);
        AskDriven(
            [&](QDialog* d, const Fields& p) {
                for (QAbstractButton* box :
                     {static_cast<QAbstractButton*>(p.hideTyping), static_cast<QAbstractButton*>(p.ok),
                      static_cast<QAbstractButton*>(p.cancel)})
                    EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString() << " at " << points;
                for (QLabel* label : d->findChildren<QLabel*>()) {
                    // Empty and hidden labels are skipped, since they show no text that could be
                    // cut.
                    if (label->text().isEmpty() || !label->isVisible()) continue;
                    // A wrapping line is whole when it has the height its width needs.
                    if (label->wordWrap())
                        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                            << label->text().toStdString() << " at " << points;
                    else
                        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                }
                p.cancel->click();
            },
            "Newbie User With A Longer Name <newbie.user@example.org>", true);
        QApplication::setFont(before);
    }
}

// The key's name and address show whole: on one line while they fit in
// half the screen, wrapped over more lines beyond, never cut or scrolled.
TEST(PassphraseDialog, TheKeyShowsWholeWrappedWhenLong) {
    const std::string longName(90, 'N');
    // The address is 70 + 1 + 60 + 8 = 139 characters with no spaces, so it can only wrap inside
    // the word.
    const std::string longAddress = std::string(70, 'a') + "@" + std::string(60, 'd') + ".example";
    struct Case {
        const char* name;
        std::string keyText;
        bool wraps;
    };
    const Case cases[] = {
        {"Ordinary", "Newbie User <newbie@example.org>", false},
        {"LongOwner", "Newbie " + longName + " User <newbie@example.org>", true},
        {"LongAddressWithoutSpaces", "Newbie <" + longAddress + ">", true},
        // The owner comes from a key file: markup in it is shown, never obeyed.
        {"MarkupInTheOwner", "<b>Bold</b> &amp; <img src=x> <mallory@example.com>", false},
    };
    for (const Case& c : cases) {
        std::optional<std::string> result = std::string("not asked");
        // kAskForMessageLine is passed as the reason, so reasonLine has to appear.
        test::RunModal([&] { result = PassphraseDialog::Ask(nullptr, c.keyText, false, kAskForMessageLine); },
                       [&](QDialog* d) {
                           const Fields p = Find(d);
                           EXPECT_EQ(p.keyField->toPlainText().toStdString(), c.keyText) << c.name;
                           QLabel* reason = d->findChild<QLabel*>("reasonLine");
                           EXPECT_TRUE(reason->isVisible()) << c.name;
                           EXPECT_EQ(reason->text().toStdString(), kAskForMessageLine);
                           // Every line shows: nothing to scroll to, nothing past the right edge.
                           const QTextDocument* document = p.keyField->document();
                           // A document no larger than the viewport and scroll ranges of 0 mean no
                           // line is hidden.
                           EXPECT_LE(document->size().height(), p.keyField->viewport()->height()) << c.name;
                           EXPECT_LE(document->size().width(), p.keyField->viewport()->width()) << c.name;
                           EXPECT_EQ(p.keyField->verticalScrollBar()->maximum(), 0) << c.name;
                           EXPECT_EQ(p.keyField->horizontalScrollBar()->maximum(), 0) << c.name;
                           // A first block with more than one layout line means the key text
                           // wrapped.
                           EXPECT_EQ(document->firstBlock().layout()->lineCount() > 1, c.wraps) << c.name;
                           // Wrapping keeps the dialog within the screen's available width.
                           EXPECT_LE(d->width(), d->screen()->availableGeometry().width()) << c.name;
                           p.cancel->click();
                       },
                       15000);
        // Cancel gives nullopt.
        EXPECT_EQ(result, std::nullopt) << c.name;
    }
}

TEST(PassphraseDialog, ClosingWipesTheFieldsButKeepsTheResult) {
    for (bool accept : {true, false}) {
        // Built directly and run with exec(), so the object, its fields and Passphrase() outlive
        // the modal loop.
        PassphraseDialog dialog("Bob <bob@example.org>");
        QLineEdit* masked = nullptr;
        QLineEdit* plain = nullptr;
        test::RunModal([&] { dialog.exec(); },
                       [&](QDialog* d) {
                           Fields p = Find(d);
                           masked = p.masked;
                           plain = p.plain;
                           QTest::keyClicks(d->focusWidget(), "abc");
                           // Switching halfway leaves text in both fields: "abc" masked and then
                           // "def" in clear.
                           p.hideTyping->click();
                           QTest::keyClicks(d->focusWidget(), "def");
                           accept ? p.ok->click() : p.cancel->click();
                       });
        ASSERT_TRUE(masked && plain);
        EXPECT_TRUE(masked->text().isEmpty()) << accept;
        EXPECT_TRUE(plain->text().isEmpty()) << accept;
        // The result survives the wipe: "abcdef" after OK, empty after Cancel.
        EXPECT_EQ(dialog.Passphrase(), accept ? "abcdef" : "");
    }
}

}  // namespace
}  // namespace kalmo
