#include "app/CKalmoClipBoardApp.h"

#include <memory>

#include "app/MainDialog.h"

namespace kalmo {

CKalmoClipBoardApp::CKalmoClipBoardApp() = default;
CKalmoClipBoardApp::~CKalmoClipBoardApp() = default;

bool CKalmoClipBoardApp::InitInstance() {
    // On the heap: the window holds the generator's quarter-megabyte pool.
    auto dialog = std::make_unique<MainDialog>();
    (void)dialog->exec();
    return false;
}

}  // namespace kalmo
