/*
 * Runs the main window modally. RunWindow builds a MainDialog on the stored home folders and, when
 * an instance server was given, lets its ShowAsked bring the window forward. It returns when exec
 * ends.
 */
#include "app/CKalmoClipBoardApp.h"

#include <memory>
#include <utility>

#include "app/MainDialog.h"
#include "app/SingleInstance.h"

namespace kalmo {

CKalmoClipBoardApp::CKalmoClipBoardApp(HomeDirectories home_, InstanceServer* instances_)
    : home(std::move(home_)), instances(instances_) {}
CKalmoClipBoardApp::~CKalmoClipBoardApp() = default;

void CKalmoClipBoardApp::RunWindow() {
    auto dialog = std::make_unique<MainDialog>(nullptr, home);
    if (instances != nullptr)
        QObject::connect(instances, &InstanceServer::ShowAsked, dialog.get(), &MainDialog::BringForward);
    (void)dialog->exec();
}

}  // namespace kalmo
