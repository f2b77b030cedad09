// Plaintext does not linger on the clipboard: a text put there that is not
// an armoured block (a decrypted message, a subject) is cleared again after
// a delay, the way password managers do it, but only while the clipboard
// still holds exactly that text; whatever the user copied since is left
// alone. Only a digest of the text is kept for the comparison.
//
// The delay is a setting in the program's settings file (WindowPlace.h),
// "clipboard/clearSeconds": 30 by default, 0 turns the clearing off, and
// anything else that is not a whole number from 1 to 3600 counts as the
// default.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace kalmo {

class ClipboardText;

inline constexpr int kClipboardClearDefaultSeconds = 30;
inline constexpr int kClipboardClearMaxSeconds = 3600;
// How long "Clipboard cleared" stays in the status box.
inline constexpr int kClipboardNoteMs = 5000;

// The delay the settings file asks for, in seconds; 0 for off.
int ClipboardClearSeconds();

class ClipboardClearing : public QObject {
    Q_OBJECT
public:
    // Runs `then` after `delay` unless this object has gone; a test hands
    // its own clock in.
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> then)>;

    // schedule: QTimer by default.
    explicit ClipboardClearing(ClipboardText& clipboard, Schedule schedule = {}, QObject* parent = nullptr);
    ~ClipboardClearing() override;

    // The text just put on the clipboard is to go after `seconds` (none
    // when 0). A later call replaces an earlier one.
    void Arm(const QString& text, int seconds);
    bool Pending() const { return !digest.isEmpty(); }
    // For a test's clock: replaces the schedule of later Arm calls.
    void SetSchedule(Schedule given) { schedule = std::move(given); }

signals:
    void Armed(int seconds);
    // The delay ran out: cleared, or left alone because the clipboard had
    // changed meanwhile.
    void Finished(bool cleared);
    // kClipboardNoteMs after a clearing.
    void NoteOver();

private:
    void OnDue(unsigned armedAs);

    ClipboardText& clipboard;
    Schedule schedule;
    QByteArray digest;
    unsigned generation = 0;
};

}  // namespace kalmo
