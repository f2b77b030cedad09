#include <QApplication>

#include <cstdio>

#include "app/AppTexts.h"
#include "app/CKalmoClipBoardApp.h"
#include "app/QuitOnSignal.h"
#include "app/WindowArguments.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const kalmo::WindowStart start = kalmo::ParseWindowArguments(QApplication::arguments());
    std::fputs(start.out.c_str(), stdout);
    std::fputs(start.err.c_str(), stderr);
    if (start.exitStatus >= 0) return start.exitStatus;

    Q_INIT_RESOURCE(kalmo);
    QApplication::setApplicationName(QString::fromLatin1(kalmo::kAppTitle));
    QApplication::setDesktopFileName(QStringLiteral("kalmoclipboard"));

    (void)kalmo::QuitOnTerminationSignals();

    kalmo::CKalmoClipBoardApp app(start.home);
    (void)app.InitInstance();
    return 0;
}
