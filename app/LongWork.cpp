/*
 * Keeps the window responsive during long work in two ways: a command's work runs on a worker
 * thread while a nested event loop keeps the window alive, and a long text goes into a text box in
 * timed slices. Both use the same window-modal progress dialog, scaled to kProgressSteps and shown
 * only after a delay. The two threads share only the WorkProgress atomics and a queued quit. A
 * timer on the window's thread turns done and total into the dialog's value and turns Cancel into
 * progress.cancelled.
 */
#include "app/LongWork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>

#include "app/AppTexts.h"
#include "app/EditText.h"

namespace kalmo {

namespace {

constexpr int kProgressSteps = 1000;
constexpr int kProgressPollMs = 50;
constexpr int kProgressWidthChars = 40;

// Scales done against total to 0..kProgressSteps, clamping done at total; done 3 of total 4 gives
// 750, and a zero total gives 0 rather than dividing.
int Steps(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(done, total) * kProgressSteps / total);
}

std::unique_ptr<QProgressDialog> MakeProgressDialog(QWidget* window, const QString& label, bool cancellable) {
    auto dialog = std::make_unique<QProgressDialog>(
        label, cancellable ? QString::fromLatin1(kProgressCancel) : QString(), 0, kProgressSteps, window);
    dialog->setWindowTitle(QString::fromLatin1(kAppTitle));
    // Wide enough for its caption in a window manager's title bar.
    dialog->setMinimumWidth(dialog->fontMetrics().averageCharWidth() * kProgressWidthChars);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(kProgressDelayMs);
    // Reaching the maximum must not reset or hide the dialog while the caller still holds it.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    if (!cancellable) dialog->setCancelButton(nullptr);
    dialog->setValue(0);
    return dialog;
}

}  // namespace

bool RunOffThread(QWidget* window, const QString& label, WorkProgress& progress, const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    std::thread worker([&] {
        work();
        finished = true;
        // Queued, so the quit runs on the loop's own thread; finished is set first so the check
        // before exec sees it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    const std::unique_ptr<QProgressDialog> dialog = MakeProgressDialog(window, label, true);
    QObject::connect(dialog.get(), &QProgressDialog::canceled, [&progress] { progress.cancelled = true; });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polling catches a cancel even if the signal was missed while the dialog was hidden.
        if (dialog->wasCanceled()) progress.cancelled = true;
        dialog->setValue(Steps(progress.done, progress.total));
    });
    poll.start(kProgressPollMs);
    // The loop ends when the work does, or early when the program is told to
    // end; the work is then cancelled and waited for all the same.
    if (!finished) loop.exec();
    poll.stop();
    // The loop ended with the work still running, so the work is told to stop before join waits
    // for it.
    if (!finished) progress.cancelled = true;
    worker.join();
    // The quit queued for the loop must not reach one that is gone.
    QApplication::removePostedEvents(&loop);
    return !progress.cancelled;
}

RewindableReader RewindableProgressReader(std::string_view text, WorkProgress& progress) {
    // Shared so that rewind resets the same position the reader advances.
    auto at = std::make_shared<std::size_t>(0);
    StreamReader read = [text, &progress, at](char* buf, std::size_t size, std::size_t& got) {
        if (progress.cancelled) return false;
        // At the end of the text this hands out zero bytes and still returns true.
        got = std::min(size, text.size() - *at);
        std::copy_n(text.data() + *at, got, buf);
        *at += got;
        // Follows the position, so after a rewind done counts again from zero.
        progress.done = *at;
        return true;
    };
    return {std::move(read), [at] {
                *at = 0;
                return true;
            }};
}

StreamReader ProgressReader(std::string_view text, WorkProgress& progress) {
    return RewindableProgressReader(text, progress).read;
}

void FillTextBox(QWidget* window, const QString& label, QPlainTextEdit& box, const QStringList& pieces) {
    qsizetype total = 0;
    for (const QString& piece : pieces) total += piece.size();
    const bool wasReadOnly = box.isReadOnly();
    // Typing must not land between slices while processEvents runs.
    box.setReadOnly(true);
    box.setPlainText(QString());
    QTextDocument* document = box.document();
    document->setUndoRedoEnabled(false);
    std::unique_ptr<QProgressDialog> dialog;
    // Text that fits in one piece gets no dialog.
    if (total > kFillPieceChars) dialog = MakeProgressDialog(window, label, false);

    QTextCursor cursor(document);
    QElapsedTimer slice;
    slice.start();
    qsizetype done = 0;
    for (const QString& piece : pieces) {
        for (qsizetype at = 0; at < piece.size(); at += kFillPieceChars) {
            QString part = QStringView(piece).mid(at, kFillPieceChars).toString();
            cursor.insertText(part);
            // The temporary copy of the piece is wiped once the document holds it.
            WipeText(part);
            // A 100000-character piece adds 65536, then 34464.
            done += std::min(kFillPieceChars, piece.size() - at);
            if (slice.elapsed() < kFillSliceMs) continue;
            if (dialog) dialog->setValue(Steps(done, total));
            // The window repaints, but no click or key reaches the half-filled box.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            slice.restart();
        }
    }
    document->setUndoRedoEnabled(true);
    // A text the program put there is nobody's typing.
    document->setModified(false);
    box.moveCursor(QTextCursor::Start);
    box.setReadOnly(wasReadOnly);
}

}  // namespace kalmo
