/*
 * Starts the program. After hardening the process, it parses the command line and prints what
 * parsing produced. It then either exits, hands over to an instance already running, or sets up
 * the application and runs the window.
 */
#include <QApplication>

#include <cstdio>

#include "app/AppTexts.h"
#include "app/CKalmoClipBoardApp.h"
#include "app/QuitOnSignal.h"
#include "app/SingleInstance.h"
#include "app/WindowArguments.h"
#include "platform/InstancePlace.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    kalmo::HardenProcess();  // before anything is opened or read
    QApplication application(argc, argv);
    const kalmo::WindowStart start = kalmo::ParseWindowArguments(QApplication::arguments());
    std::fputs(start.out.c_str(), stdout);
    std::fputs(start.err.c_str(), stderr);
    // A negative status means parsing wants the program to go on.
    if (start.exitStatus >= 0) return start.exitStatus;

    // A window already running for this user comes forward instead of a
    // second one asking for the passphrases again.
    kalmo::InstanceServer instances(start.home);
    const QString socket = QString::fromStdString(kalmo::InstanceSocketPathOfThisProcess());
    // Only an Own result reaches the setup below, so a process that hands over or refuses never
    // loads resources or builds the window.
    switch (kalmo::StartOrHandOver(socket, start.home, instances)) {
        case kalmo::InstanceStart::Shown: return 0;
        case kalmo::InstanceStart::KeyFolderDiffers: std::fputs(kalmo::kMsgRunningWithOtherFolders, stderr); return 1;
        case kalmo::InstanceStart::Own: break;
    }

    Q_INIT_RESOURCE(kalmo);
    QApplication::setApplicationName(QString::fromLatin1(kalmo::kAppTitle));
    QApplication::setDesktopFileName(QStringLiteral("kalmoclipboard"));

    (void)kalmo::QuitOnTerminationSignals();

    // Because instances is declared before app, it is destroyed after app, so the pointer stays
    // valid for the window's whole run.
    kalmo::CKalmoClipBoardApp app(start.home, &instances);
    app.RunWindow();
    return 0;
}
