// The help page: opened in the desktop's browser as a local file (the
// installed copy when there is one, else the compiled-in page written to a
// private temporary directory), or, when nothing opens it, shown in a window
// of the program's own.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;
class QUrl;
class QWidget;

namespace kalmo {

class HelpPage {
public:
    HelpPage();
    ~HelpPage();

    // Opens the page over `owner`.
    void Open(QWidget* owner);

    // The page as a local file the browser can open; empty when neither copy
    // can be had.
    QString Path();
    // How the page is opened; QDesktopServices::openUrl unless a test says
    // otherwise. False when nothing could open it.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl = std::move(opener); }
    // The program's own help window, once it has been needed.
    QWidget* Window() const { return window; }

private:
    void ShowWindow(QWidget* owner);

    std::function<bool(const QUrl&)> openUrl;
    std::unique_ptr<QTemporaryDir> dir;
    QPointer<QWidget> window;
};

}  // namespace kalmo
