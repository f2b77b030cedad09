// Text crossing between the edit boxes and the core: UTF-8 with CR LF going
// in, LF coming out, and nothing else changed.
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "app/EditText.h"

namespace kalmo {
namespace {

struct Crossing {
    const char* name;
    const char16_t* box;  // as the edit box holds it
    const char* core;     // as the core receives it
};
void PrintTo(const Crossing& c, std::ostream* os) { *os << c.name; }

class TextCrossing : public ::testing::TestWithParam<Crossing> {};

TEST_P(TextCrossing, GoesInAsCrLfUtf8AndComesBackAsItWas) {
    const QString box = QString::fromUtf16(GetParam().box);
    EXPECT_EQ(ToCoreText(box), GetParam().core);
    EXPECT_EQ(FromCoreText(GetParam().core), box);
}

INSTANTIATE_TEST_SUITE_P(EditText, TextCrossing,
                         ::testing::Values(Crossing{"Empty", u"", ""}, Crossing{"NoBreak", u"abc", "abc"},
                                           Crossing{"Breaks", u"a\nb\n", "a\r\nb\r\n"},
                                           Crossing{"OnlyBreaks", u"\n\n", "\r\n\r\n"},
                                           Crossing{"NonAscii", u"\u00fc\u00a0\u65e5\U0001F512\n",
                                                    "\xc3\xbc\xc2\xa0\xe6\x97\xa5\xf0\x9f\x94\x92\r\n"}),
                         [](const ::testing::TestParamInfo<Crossing>& info) { return std::string(info.param.name); });

TEST(EditText, BreaksTheCoreAlreadyHasAreNotDoubled) {
    EXPECT_EQ(ToCoreText(QStringLiteral("a\r\nb")), "a\r\nb");
    // A lone CR is no line break of the message layout; it stays a CR.
    EXPECT_EQ(FromCoreText("a\rb\r\n"), QStringLiteral("a\rb\n"));
    EXPECT_EQ(FromCoreText("bad \xff utf-8"), QString::fromUtf16(u"bad \ufffd utf-8"));
}

TEST(EditText, BoxTextKeepsWhatToPlainTextWouldChange) {
    QPlainTextEdit box;
    box.setPlainText(QString::fromUtf16(u"a\u00a0b\nc"));
    box.moveCursor(QTextCursor::End);
    box.insertPlainText(QString(QChar::LineSeparator) + QStringLiteral("d"));
    EXPECT_EQ(PlainTextOf(box), QString::fromUtf16(u"a\u00a0b\nc\nd"));

    // The look-ahead counts one character per line break and stops early.
    box.setPlainText(QStringLiteral("12\n45\n78"));
    EXPECT_EQ(LeadingText(*box.document(), 4), QStringLiteral("12\n4"));
    EXPECT_EQ(LeadingText(*box.document(), 100), QStringLiteral("12\n45\n78"));
}

}  // namespace
}  // namespace kalmo
