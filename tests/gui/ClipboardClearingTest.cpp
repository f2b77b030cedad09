// Plaintext copied from the window leaves the clipboard after the delay,
// on a test clock: cleared when the clipboard still holds it, left alone
// when the user copied something else meanwhile, never with the delay off,
// and only by the latest copy's timer.
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <vector>

#include "GuiSupport.h"
#include "app/ClipboardClearing.h"
#include "app/ClipboardText.h"
#include "app/WindowPlace.h"
#include "armour/ArmouredBlock.h"

namespace kalmo::test {
namespace {

// A clock that only moves when the test says so.
class TestClock {
public:
    // Gives ClipboardClearing a scheduler that only records each request with its due time, now
    // plus delay. Nothing runs until Advance reaches that time: a 30 s delay armed at 0 fires on
    // the Advance that takes now to 30000 ms or beyond.
    ClipboardClearing::Schedule Schedule() {
        return [this](std::chrono::milliseconds delay, std::function<void()> then) {
            due.push_back({now + delay, std::move(then)});
        };
    }
    // Runs each stored callback whose due time is at or before the new now. A run entry is
    // emptied, not erased, so it never runs twice. The callback is moved out before the call
    // because a callback that schedules again may grow the vector and move due[i]. The size is
    // read again on each pass, so a newly added entry that is already due runs in this same call.
    void Advance(std::chrono::milliseconds by) {
        now += by;
        for (std::size_t i = 0; i < due.size(); ++i) {
            if (due[i].at > now || !due[i].then) continue;
            auto then = std::move(due[i].then);
            due[i].then = nullptr;
            then();
        }
    }
    // Counts every request ever made, run or not, because entries are never removed.
    std::size_t Scheduled() const { return due.size(); }

private:
    struct Due {
        std::chrono::milliseconds at;
        std::function<void()> then;
    };
    std::chrono::milliseconds now{0};
    std::vector<Due> due;
};

QString ClipboardNow() { return QGuiApplication::clipboard()->text(); }

// One table row: the delay, an optional text copied by someone else before the delay ends, and the
// clipboard and Finished values expected after it.
struct ClearCase {
    const char* name;
    int seconds;
    const char* copiedMeanwhile;  // null: the clipboard is left as the window wrote it
    const char* after;            // the clipboard after the delay
    std::vector<bool> finished;   // the Finished signals, in order
};
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class Clearing : public ::testing::TestWithParam<ClearCase> {};

// Arms "meet at noon" with the row's delay, then stops 1 ms short of it. For 30 s that is 29999
// ms, so no Finished signal may have come yet.
TEST_P(Clearing, LeavesTheClipboardAsTheRowSays) {
    const ClearCase& c = GetParam();
    ClipboardText clipboard;
    TestClock clock;
    ClipboardClearing clearing(clipboard, clock.Schedule());
    std::vector<bool> finished;
    QObject::connect(&clearing, &ClipboardClearing::Finished, [&](bool cleared) { finished.push_back(cleared); });

    clipboard.Write(QStringLiteral("meet at noon"), true);
    clearing.Arm(QStringLiteral("meet at noon"), c.seconds);
    if (c.copiedMeanwhile != nullptr) QGuiApplication::clipboard()->setText(QString::fromUtf8(c.copiedMeanwhile));
    // With a delay of 0 this moves the clock back by 1 ms, which is why the check below is limited
    // to positive delays.
    clock.Advance(std::chrono::seconds(c.seconds) - std::chrono::milliseconds(1));
    if (c.seconds > 0) {
        EXPECT_TRUE(finished.empty()) << "not before its time";
    }
    // Moves past any due time the clearing may have set, so every waiting timer has run before the
    // checks.
    clock.Advance(std::chrono::seconds(kClipboardClearMaxSeconds));
    EXPECT_EQ(ClipboardNow(), QString::fromUtf8(c.after));
    EXPECT_EQ(finished, c.finished);
    EXPECT_FALSE(clearing.Pending());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Clearing,
    ::testing::Values(ClearCase{"untouched_is_cleared", 30, nullptr, "", {true}},
                      ClearCase{"changed_meanwhile_is_left", 30, "my own copy", "my own copy", {false}},
                      ClearCase{"same_text_but_one_letter_is_left", 30, "meet at noon.", "meet at noon.", {false}},
                      ClearCase{"one_second", 1, nullptr, "", {true}},
                      ClearCase{"off", 0, nullptr, "meet at noon", {}}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

// The second Arm at 20 s falls due at 50 s. At 35 s the first timer's time has passed, yet
// "second" stays on the clipboard. Only at 50 s is the clipboard emptied.
TEST(Clearing, OnlyTheLatestCopysTimerClears) {
    ClipboardText clipboard;
    TestClock clock;
    ClipboardClearing clearing(clipboard, clock.Schedule());
    clipboard.Write(QStringLiteral("first"), true);
    clearing.Arm(QStringLiteral("first"), 30);
    clock.Advance(std::chrono::seconds(20));
    clipboard.Write(QStringLiteral("second"), true);
    clearing.Arm(QStringLiteral("second"), 30);
    clock.Advance(std::chrono::seconds(15));  // the first's time has come: nothing
    EXPECT_EQ(ClipboardNow(), QStringLiteral("second"));
    clock.Advance(std::chrono::seconds(15));
    EXPECT_EQ(ClipboardNow(), QString());
}

struct SettingCase {
    const char* name;
    QVariant value;  // invalid: not in the file
    int seconds;
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class ClearSetting : public ::testing::TestWithParam<SettingCase> {};

// Writes the row's value, or removes the key, and syncs before reading the delay back. The key is
// removed again afterwards, so later tests see it unset.
TEST_P(ClearSetting, GivesTheDelay) {
    QSettings settings = ProgramSettings();
    if (GetParam().value.isValid())
        settings.setValue(QString::fromLatin1(kSettingsClipboardClearSeconds), GetParam().value);
    else
        settings.remove(QString::fromLatin1(kSettingsClipboardClearSeconds));
    settings.sync();
    EXPECT_EQ(ClipboardClearSeconds(), GetParam().seconds);
    settings.remove(QString::fromLatin1(kSettingsClipboardClearSeconds));
}

// The value "10" given as text is read as 10. Negative numbers, 3601, words and fractions all give
// the 30 s default, as an unset key does.
INSTANTIATE_TEST_SUITE_P(
    Table, ClearSetting,
    ::testing::Values(SettingCase{"unset", QVariant(), 30}, SettingCase{"off", 0, 0}, SettingCase{"ten", 10, 10},
                      SettingCase{"text_ten", QStringLiteral("10"), 10}, SettingCase{"negative", -5, 30},
                      SettingCase{"too_long", 3601, 30}, SettingCase{"words", QStringLiteral("soon"), 30},
                      SettingCase{"fraction", QStringLiteral("2.5"), 30}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// Through the window: Copy of a message in clear says in the status box
// when it goes, the clearing says it is gone, and then the keys' status is
// back; an armoured block is not cleared.
TEST(Clearing, TheWindowsStatusSaysSo) {
    // Waits for discovery so that keys holds the status text that the clearing notes must later
    // give way to.
    ProgramDir dir;
    MainDialog window(nullptr, dir.Path());
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.DiscoveryStarted(); }));
    const QString keys = window.StatusText()->text();
    TestClock clock;
    // After this swap, both the clearing and the note's return to the keys' status run on the test
    // clock, as the advance by kClipboardNoteMs below shows.
    window.Clearing().SetSchedule(clock.Schedule());
    QSettings settings = ProgramSettings();
    // Set after the window was built, yet the status below says 7 s, so the delay is read when
    // Copy runs.
    settings.setValue(QString::fromLatin1(kSettingsClipboardClearSeconds), 7);
    settings.sync();

    window.TextBox()->setPlainText(QStringLiteral("meet at noon"));
    window.OnCopy();
    EXPECT_EQ(ClipboardNow(), QStringLiteral("meet at noon"));
    EXPECT_EQ(window.StatusText()->text(), QStringLiteral("Clipboard clears in 7 s"));
    clock.Advance(std::chrono::seconds(7));
    EXPECT_EQ(ClipboardNow(), QString());
    EXPECT_EQ(window.StatusText()->text(), QStringLiteral("Clipboard cleared"));
    clock.Advance(std::chrono::milliseconds(kClipboardNoteMs));
    EXPECT_EQ(window.StatusText()->text(), keys);

    // Wraps a short body in the armour's begin and end lines. Copying this block arms no timer and
    // leaves the status unchanged.
    const QString block =
        QString::fromUtf8(kArmourBeginLine.data(), qsizetype(kArmourBeginLine.size())) + QStringLiteral("\nAAAA\n") +
        QString::fromUtf8(kArmourEndLine.data(), qsizetype(kArmourEndLine.size())) + QStringLiteral("\n");
    window.TextBox()->setPlainText(block);
    window.OnCopy();
    EXPECT_FALSE(window.Clearing().Pending()) << "a block on the clipboard is not cleared";
    EXPECT_EQ(window.StatusText()->text(), keys);
    // Removes the setting so later tests see the default delay.
    settings.remove(QString::fromLatin1(kSettingsClipboardClearSeconds));
    window.hide();
}

}  // namespace
}  // namespace kalmo::test
