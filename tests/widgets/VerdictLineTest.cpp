#include "widgets/VerdictLine.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kalmo {
namespace {

// Names in a verdict come from key files and messages: markup in them is
// shown as it is written, never read.
TEST(VerdictLine, ShowsTextAsWrittenAndHidesWhenEmpty) {
    VerdictLine line;
    line.Show(VerdictLine::Tone::Good, "Signed by <b>Eve</b> <eve@example.com>", "0A1B 2C3D");
    EXPECT_FALSE(line.isHidden());
    EXPECT_EQ(line.Text(), "Signed by <b>Eve</b> <eve@example.com>");
    for (const QLabel* label : line.findChildren<QLabel*>()) EXPECT_NE(label->textFormat(), Qt::RichText);
    EXPECT_EQ(line.toolTip(), "0A1B 2C3D");
    line.Clear();
    EXPECT_TRUE(line.isHidden());
}

// The tint keeps a light window light and a dark one dark, whatever the tone.
TEST(VerdictLine, TintKeepsTheThemesLightness) {
    for (const VerdictLine::Tone tone : {VerdictLine::Tone::Good, VerdictLine::Tone::Caution, VerdictLine::Tone::Bad,
                                         VerdictLine::Tone::Neutral}) {
        EXPECT_GT(VerdictLine::Tint(tone, QColor(250, 250, 250)).lightness(), 170);
        EXPECT_LT(VerdictLine::Tint(tone, QColor(30, 30, 30)).lightness(), 90);
    }
    EXPECT_NE(VerdictLine::Tint(VerdictLine::Tone::Good, Qt::white), VerdictLine::Tint(VerdictLine::Tone::Bad, Qt::white));
}

}  // namespace
}  // namespace kalmo
