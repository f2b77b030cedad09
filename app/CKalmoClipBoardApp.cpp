#include "app/CKalmoClipBoardApp.h"

#include <QApplication>
#include <QEventLoop>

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
    // The window may hide in the tray and come back: the run ends when the
    // window is done, not when its last window is hidden. The window is not
    // modal, so that the tray's menu can be used while it shows.
    QApplication::setQuitOnLastWindowClosed(false);
    QEventLoop loop;
    QObject::connect(dialog.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    dialog->show();
    (void)loop.exec();
}

}  // namespace kalmo
