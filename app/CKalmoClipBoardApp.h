// The application object: shows the main window and ends the run when it
// is done (closed, unless it hides in the tray, or Quit from the tray).
// While it runs, a later start of the program that agrees with it brings
// the window forward (app/SingleInstance.h).
#pragma once

#include "platform/Home.h"

namespace kalmo {

class InstanceServer;

class CKalmoClipBoardApp {
public:
    // home: where the window finds key files and the seed file. instances:
    // where later starts ask for the window; may be null.
    explicit CKalmoClipBoardApp(HomeDirectories home, InstanceServer* instances = nullptr);
    ~CKalmoClipBoardApp();
    CKalmoClipBoardApp(const CKalmoClipBoardApp&) = delete;
    CKalmoClipBoardApp& operator=(const CKalmoClipBoardApp&) = delete;

    // Runs the main window until it is closed. Needs a QApplication.
    void RunWindow();

private:
    HomeDirectories home;
    InstanceServer* instances;
};

}  // namespace kalmo
