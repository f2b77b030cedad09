#include <QApplication>

#include "app/AppTexts.h"
#include "app/CKalmoClipBoardApp.h"
#include "app/QuitOnSignal.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(kalmo);
    QApplication::setApplicationName(QString::fromLatin1(kalmo::kAppTitle));
    QApplication::setDesktopFileName(QStringLiteral("kalmoclipboard"));

    (void)kalmo::QuitOnTerminationSignals();

    kalmo::CKalmoClipBoardApp app;
    (void)app.InitInstance();
    return 0;
}
