/*
 * Gets the help page to the user. Open asks Path for a local file and hands its URL to the opener;
 * when the path is empty or the opener fails, ShowWindow shows the compiled-in page in a dialog
 * that is reused later. Path prefers the installed file beside the executable, else copies the
 * resource once into a temporary directory kept for the HelpPage's lifetime.
 */
#include "app/HelpPage.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppTexts.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

// The help window's first size, in lines and average characters of its font.
constexpr int kHelpColumns = 90;
constexpr int kHelpLines = 36;

}  // namespace

HelpPage::HelpPage() = default;
HelpPage::~HelpPage() = default;

QString HelpPage::Path() {
    const QString installed = QDir::cleanPath(
        QDir(QString::fromStdString(ExecutableDirectory())).filePath(QString::fromLatin1(kHelpInstalledPath)));
    // With no known executable directory the path would be relative to the working directory, so
    // it is not used.
    if (!ExecutableDirectory().empty() && QFileInfo(installed).isFile()) return installed;

    // The temporary directory is made on first need; if it fails, it is reset so that a later call
    // tries again.
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid()) {
            dir.reset();
            return {};
        }
    }
    const QString copy = dir->filePath(QString::fromLatin1(kHelpFileName));
    // A copy written earlier is reused; a failed read or write returns empty, which sends Open to
    // the window.
    if (QFileInfo(copy).isFile()) return copy;
    QFile page(QString::fromLatin1(kHelpResource));
    if (!page.open(QIODevice::ReadOnly)) return {};
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.readAll()) < 0) return {};
    return copy;
}

void HelpPage::Open(QWidget* owner) {
    const QString page = Path();
    const auto open = openUrl ? openUrl : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (page.isEmpty() || !open(QUrl::fromLocalFile(page))) ShowWindow(owner);
}

// No browser opened the page: the program shows it itself.
void HelpPage::ShowWindow(QWidget* owner) {
    // window is a QPointer, so a dialog destroyed with its owner reads as null here and is built
    // again.
    if (window == nullptr) {
        auto* shown = new QDialog(owner, Qt::Window);
        shown->setWindowTitle(QString::fromLatin1(kHelpWindowTitle));
        auto* browser = new QTextBrowser(shown);
        browser->setObjectName(QStringLiteral("helpBrowser"));
        browser->setOpenExternalLinks(true);
        browser->setSource(QUrl(QStringLiteral("qrc") + QString::fromLatin1(kHelpResource)));
        auto* layout = new QVBoxLayout(shown);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        const QFontMetrics metrics = browser->fontMetrics();
        // E.g. an average character of 7 pixels and a line spacing of 16 give 630 by 576.
        shown->resize(metrics.averageCharWidth() * kHelpColumns, metrics.lineSpacing() * kHelpLines);
        window = shown;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace kalmo
