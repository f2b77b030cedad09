// The application object: shows the main window modally and ends the run
// when it closes.
#pragma once

#include "platform/Home.h"

namespace kalmo {

class CKalmoClipBoardApp {
public:
    // home: where the window finds key files and the seed file.
    explicit CKalmoClipBoardApp(HomeDirectories home);
    ~CKalmoClipBoardApp();
    CKalmoClipBoardApp(const CKalmoClipBoardApp&) = delete;
    CKalmoClipBoardApp& operator=(const CKalmoClipBoardApp&) = delete;

    // Runs the main window until it is closed. Needs a QApplication. Returns
    // false: there is no message loop of the application's own to run after.
    bool InitInstance();

private:
    HomeDirectories home;
};

}  // namespace kalmo
