#include "dialogs/PassphraseDialog.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ModalDriver.h"

namespace kalmo {
namespace {

struct Parts {
    QLineEdit* keyField;
    QLineEdit* masked;
    QLineEdit* plain;
    QCheckBox* hideTyping;
    QPushButton* ok;
    QPushButton* cancel;
};

Parts Find(QDialog* d) {
    Parts p{d->findChild<QLineEdit*>("keyField"),   d->findChild<QLineEdit*>("maskedField"),
            d->findChild<QLineEdit*>("plainField"), d->findChild<QCheckBox*>("hideTyping"),
            d->findChild<QPushButton*>("ok"),       d->findChild<QPushButton*>("cancel")};
    EXPECT_TRUE(p.keyField && p.masked && p.plain && p.hideTyping && p.ok && p.cancel);
    return p;
}

std::optional<std::string> AskDriven(const std::function<void(QDialog*, const Parts&)>& drive,
                                     const std::string& keyText = "Alice Example <alice@example.com>") {
    std::optional<std::string> result = std::string("not asked");
    test::RunModal([&] { result = PassphraseDialog::Ask(nullptr, keyText); }, [&](QDialog* d) { drive(d, Find(d)); });
    return result;
}

TEST(PassphraseDialog, OpensMaskedFocusedOnTopWithTheKeyNamed) {
    AskDriven([](QDialog* d, const Parts& p) {
        EXPECT_EQ(d->windowTitle().toStdString(), "ZuvirUriv - Enter passphrase");
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(p.keyField->text().toStdString(), "Alice Example <alice@example.com>");
        EXPECT_TRUE(p.keyField->isReadOnly());
        EXPECT_TRUE(p.hideTyping->isChecked());
        EXPECT_TRUE(p.masked->isVisible());
        EXPECT_EQ(p.masked->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(p.plain->isVisible());
        EXPECT_EQ(p.plain->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(p.plain->geometry(), p.masked->geometry());
        EXPECT_EQ(d->focusWidget(), p.masked);
        EXPECT_TRUE(p.ok->isDefault());
        p.cancel->click();
    });
}

// Three characters masked, a fourth in clear, then masked again: nothing is
// lost or reordered, the cursor follows the text, and the focus follows the
// field in use.
TEST(PassphraseDialog, SwitchingFieldsKeepsTheTypedText) {
    auto result = AskDriven([](QDialog* d, const Parts& p) {
        QTest::keyClicks(d->focusWidget(), "abc");
        EXPECT_EQ(p.masked->text().toStdString(), "abc");

        p.hideTyping->click();
        EXPECT_FALSE(p.masked->isVisible());
        EXPECT_TRUE(p.plain->isVisible());
        EXPECT_EQ(p.plain->text().toStdString(), "abc");
        EXPECT_EQ(p.plain->cursorPosition(), 3);
        EXPECT_EQ(d->focusWidget(), p.plain);

        QTest::keyClicks(d->focusWidget(), "d");

        p.hideTyping->click();
        EXPECT_TRUE(p.masked->isVisible());
        EXPECT_FALSE(p.plain->isVisible());
        EXPECT_EQ(p.masked->cursorPosition(), 4);
        EXPECT_EQ(d->focusWidget(), p.masked);
        p.ok->click();
    });
    EXPECT_EQ(result, std::optional<std::string>("abcd"));
}

struct ResultCase {
    const char* name;
    std::function<void(QDialog*, const Parts&)> drive;
    std::optional<std::string> expected;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class PassphraseResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(PassphraseResult, ReturnsWhatTheUserConfirmed) { EXPECT_EQ(AskDriven(GetParam().drive), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PassphraseResult,
    ::testing::Values(ResultCase{"EmptyOk", [](QDialog*, const Parts& p) { p.ok->click(); }, std::string()},
                      ResultCase{"EnterAccepts",
                                 [](QDialog* d, const Parts&) {
                                     QTest::keyClicks(d->focusWidget(), "pw");
                                     QTest::keyClick(d->focusWidget(), Qt::Key_Return);
                                 },
                                 std::string("pw")},
                      ResultCase{"CancelButton",
                                 [](QDialog* d, const Parts& p) {
                                     QTest::keyClicks(d->focusWidget(), "typed");
                                     p.cancel->click();
                                 },
                                 std::nullopt},
                      ResultCase{"Escape",
                                 [](QDialog* d, const Parts&) {
                                     QTest::keyClicks(d->focusWidget(), "typed");
                                     QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
                                 },
                                 std::nullopt},
                      ResultCase{"CloseBox", [](QDialog* d, const Parts&) { d->close(); }, std::nullopt},
                      // Text set from a literal (read-only storage) is returned and the
                      // wipe on close leaves it alone.
                      ResultCase{"TextFromLiteral",
                                 [](QDialog*, const Parts& p) {
                                     p.masked->setText(QStringLiteral("literal"));
                                     p.ok->click();
                                 },
                                 std::string("literal")},
                      ResultCase{"OkWhileTypingInClear",
                                 [](QDialog* d, const Parts& p) {
                                     p.hideTyping->click();
                                     QTest::keyClicks(d->focusWidget(), "in clear");
                                     p.ok->click();
                                 },
                                 std::string("in clear")},
                      // The keychain hands the bytes to the key decoder as they are.
                      ResultCase{"NonAsciiAsUtf8",
                                 [](QDialog*, const Parts& p) {
                                     p.masked->setText(QString::fromUtf8("p\xC3\xA4ss \xE2\x82\xAC"));
                                     p.ok->click();
                                 },
                                 std::string("p\xC3\xA4ss \xE2\x82\xAC")}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

// Once a second the dialog takes the focus back into the field in use, so a
// stray click elsewhere costs the user at most a second of typing.
TEST(PassphraseDialog, TimerReturnsFocusToTheFieldInUse) {
    auto result = AskDriven([](QDialog* d, const Parts& p) {
        p.hideTyping->click();
        p.ok->setFocus();
        ASSERT_EQ(d->focusWidget(), p.ok);
        EXPECT_TRUE(test::WaitFor([&] { return d->focusWidget() == p.plain; }, 3000));
        QTest::keyClicks(d->focusWidget(), "x");
        p.ok->click();
    });
    EXPECT_EQ(result, std::optional<std::string>("x"));
}

TEST(PassphraseDialog, ClosingWipesTheFieldsButKeepsTheResult) {
    for (bool accept : {true, false}) {
        PassphraseDialog dialog("Bob <bob@example.org>");
        QLineEdit* masked = nullptr;
        QLineEdit* plain = nullptr;
        test::RunModal([&] { dialog.exec(); },
                       [&](QDialog* d) {
                           Parts p = Find(d);
                           masked = p.masked;
                           plain = p.plain;
                           QTest::keyClicks(d->focusWidget(), "abc");
                           p.hideTyping->click();
                           QTest::keyClicks(d->focusWidget(), "def");
                           accept ? p.ok->click() : p.cancel->click();
                       });
        ASSERT_TRUE(masked && plain);
        EXPECT_TRUE(masked->text().isEmpty()) << accept;
        EXPECT_TRUE(plain->text().isEmpty()) << accept;
        EXPECT_EQ(dialog.Passphrase(), accept ? "abcdef" : "");
    }
}

}  // namespace
}  // namespace kalmo
