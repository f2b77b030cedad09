// Drives a modal dialog from inside its own event loop, the way a user would,
// without ever letting exec() hang a test run.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <functional>

namespace kalmo::test {

// Calls open(), which shows a modal dialog and returns once it is closed,
// and hands that dialog to drive() as soon as it is up. drive() is expected
// to close it; a dialog it leaves open is rejected and reported, and a
// watchdog rejects any modal dialog still open at the deadline.
inline void RunModal(const std::function<void()>& open, const std::function<void(QDialog*)>& drive,
                     int deadlineMs = 5000) {
    bool driven = false;
    bool leftOpen = false;
    bool timedOut = false;

    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (driven) return;
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        driven = true;
        drive(dialog);
        if (dialog && dialog->isVisible()) {
            leftOpen = true;
            dialog->reject();
        }
    });

    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(deadlineMs);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            QApplication::processEvents();
        }
    });

    poll.start();
    watchdog.start();
    open();
    poll.stop();
    watchdog.stop();

    EXPECT_TRUE(driven) << "no modal dialog came up";
    EXPECT_FALSE(leftOpen) << "the dialog was still open after it was driven";
    EXPECT_FALSE(timedOut) << "a modal dialog was still open at the deadline";
}

// Waits, running events, until cond() holds or timeoutMs passes.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace kalmo::test
