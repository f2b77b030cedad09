// Long work of the window without a frozen window: a command's work runs on
// a thread of its own while a nested event loop keeps the window painting,
// and a long text goes into the text box a slice at a time. Past a moment,
// a progress dialog, modal to the window, shows how far the work has come
// and offers Cancel.
//
// RunOffThread and FillTextBox are called on the window's thread and return
// when their work is done; the events of the window run meanwhile, so the
// caller keeps its own commands from starting again. The work function runs
// on the other thread and must touch no widget: it reads `progress` for
// Cancel and moves `progress.done` towards `progress.total`.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "road/Commands.h"

class QPlainTextEdit;
class QWidget;

namespace kalmo {

struct WorkProgress {
    std::uint64_t total = 0;
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> cancelled{false};
};

// How long work may take before its progress dialog shows.
inline constexpr int kProgressDelayMs = 400;
// How long one slice of filling the text box may hold the window's thread.
inline constexpr int kFillSliceMs = 60;
// Characters inserted at a time while filling.
inline constexpr qsizetype kFillPieceChars = 64 * 1024;

// Runs work on a thread of its own until it returns. False when the user
// cancelled (the work has seen progress.cancelled and ended) or the event
// loop was told to end the program meanwhile.
bool RunOffThread(QWidget* window, const QString& label, WorkProgress& progress, const std::function<void()>& work);

// A reader over a text held whole that counts what it gives into
// progress.done and fails once the user has cancelled.
StreamReader ProgressReader(std::string_view text, WorkProgress& progress);
// The same reader, with a rewind that starts it again from the text's start
// (a signed text is read twice); the progress counts each read.
struct RewindableReader {
    StreamReader read;
    std::function<bool()> rewind;
};
RewindableReader RewindableProgressReader(std::string_view text, WorkProgress& progress);

// Replaces the text of the box by the pieces joined, without undo history,
// a slice at a time with the window's events in between. The box is
// read-only meanwhile.
void FillTextBox(QWidget* window, const QString& label, QPlainTextEdit& box, const QStringList& pieces);

}  // namespace kalmo
