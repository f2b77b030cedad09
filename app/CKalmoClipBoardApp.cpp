#include "app/CKalmoClipBoardApp.h"

#include <memory>
#include <utility>

#include "app/MainDialog.h"

namespace kalmo {

CKalmoClipBoardApp::CKalmoClipBoardApp(HomeDirectories home_) : home(std::move(home_)) {}
CKalmoClipBoardApp::~CKalmoClipBoardApp() = default;

bool CKalmoClipBoardApp::InitInstance() {
    // On the heap: the window holds the generator's quarter-megabyte pool.
    auto dialog = std::make_unique<MainDialog>(nullptr, home);
    (void)dialog->exec();
    return false;
}

}  // namespace kalmo
