/*
 * Clears plaintext from the clipboard after a delay. Arm stores a SHA-256 digest of the text and
 * schedules OnDue. OnDue clears the clipboard only if its text still hashes to that digest, then
 * emits Finished and, after a clearing, schedules NoteOver. Each Arm raises a generation counter,
 * so callbacks from an older schedule do nothing.
 */
#include "app/ClipboardClearing.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <utility>

#include "app/AppTexts.h"
#include "app/ClipboardText.h"
#include "app/EditText.h"
#include "app/WindowPlace.h"

namespace kalmo {

namespace {

QByteArray DigestOf(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256);
    // The UTF-8 copy is zeroed so that only the digest of the text remains.
    utf8.fill('\0');
    return digest;
}

}  // namespace

int ClipboardClearSeconds() {
    return ProgramWholeNumber(kSettingsClipboardClearSeconds, kClipboardClearMaxSeconds, kClipboardClearDefaultSeconds);
}

ClipboardClearing::ClipboardClearing(ClipboardText& clipboard_, Schedule schedule_, QObject* parent)
    : QObject(parent), clipboard(clipboard_), schedule(std::move(schedule_)) {
    if (!schedule) {
        // Giving singleShot this as context drops the callback if the object is destroyed first.
        schedule = [this](std::chrono::milliseconds delay, std::function<void()> then) {
            QTimer::singleShot(delay, this, std::move(then));
        };
    }
}

ClipboardClearing::~ClipboardClearing() = default;

void ClipboardClearing::Arm(const QString& text, int seconds) {
    // The generation is raised before the early return, so Arm(text, 0) also cancels an earlier
    // pending clearing.
    ++generation;
    digest.clear();
    if (seconds <= 0) return;
    digest = DigestOf(text);
    const unsigned armedAs = generation;
    // The QPointer makes a late call from a test's schedule harmless once the object has gone.
    QPointer<ClipboardClearing> self(this);
    schedule(std::chrono::seconds(seconds), [self, armedAs] {
        if (self) self->OnDue(armedAs);
    });
    emit Armed(seconds);
}

void ClipboardClearing::OnDue(unsigned armedAs) {
    if (armedAs != generation || digest.isEmpty()) return;
    std::optional<QString> now = clipboard.Read();
    const bool ours = now && DigestOf(*now) == digest;
    // A text the clipboard still shares holds no copy of our own to wipe.
    if (now && now->isDetached()) WipeText(*now);
    digest.clear();
    if (ours) clipboard.Clear();
    emit Finished(ours);
    if (!ours) return;
    QPointer<ClipboardClearing> self(this);
    schedule(std::chrono::milliseconds(kClipboardNoteMs), [self, armedAs] {
        // The generation check means an Arm within these 5 s suppresses NoteOver.
        if (self && self->generation == armedAs) emit self->NoteOver();
    });
}

}  // namespace kalmo
