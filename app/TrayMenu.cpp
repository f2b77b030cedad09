/*
 * Keeps the tray settings, writes the autostart entry, and builds the tray menu. Its clipboard
 * items bring the main window forward, paste the clipboard into it and run its decrypt or encrypt.
 * On Wayland the command waits in `pending` until the window has the focus or focusWait fires, and
 * RunPending runs it at most once. The icon is made only with a tray; the menu exists either way.
 */
#include "app/TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app/AppTexts.h"
#include "app/MainDialog.h"
#include "app/WindowPlace.h"
#include "platform/Autostart.h"

namespace kalmo {

bool DesktopHasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool KeepInTray() { return ProgramFlag(kSettingsKeepInTray, false); }
void SetKeepInTray(bool keep) { SetProgramSetting(kSettingsKeepInTray, keep); }
bool StartAtLogin() { return ProgramFlag(kSettingsStartAtLogin, false); }
void SetStartAtLogin(bool start) { SetProgramSetting(kSettingsStartAtLogin, start); }

void ApplyStartAtLogin() {
    const bool wanted = StartAtLogin();
    const std::string path = AutostartFilePathOfThisProcess();
    const AutostartResult result = SetAutostartEntry(path, wanted);
    if (!result.Failed()) return;
    // An error code of 0 leaves the reason empty.
    const std::string reason = result.error != 0 ? std::strerror(result.error) : std::string();
    std::fprintf(stderr, "%s %s: %s\n", wanted ? kMsgAutostartNotWritten : kMsgAutostartNotRemoved,
                 path.empty() ? "~/.config/autostart" : path.c_str(), reason.c_str());
}

TrayMenu::TrayMenu(MainDialog& window_, bool trayAvailable) : window(window_), menu(std::make_unique<QMenu>()) {
    // Actions are appended in Item order, which Action relies on.
    const auto add = [this](const char* text, auto run) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, run);
    };
    add(kTrayDecryptClipboard, [this] { FromClipboard(&MainDialog::OnDecrypt); });
    add(kTrayEncryptClipboard, [this] { FromClipboard(&MainDialog::OnEncrypt); });
    add(kTrayShowWindow, [this] { window.BringForward(); });
    add(kTrayLockKeys, [this] { window.OnLockKeys(); });
    menu->addSeparator();
    add(kTrayQuit, [this] {
        if (ModalOpen())
            window.BringForward();
        else
            window.Quit();
    });

    focusWait.setSingleShot(true);
    connect(&focusWait, &QTimer::timeout, this, &TrayMenu::RunPending);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        // Focus arriving before the timer ends runs the command early. With nothing pending, focus
        // changes do nothing.
        if (pending && WindowFocused()) RunPending();
    });
    if (!trayAvailable) return;
    icon = std::make_unique<QSystemTrayIcon>(window.windowIcon());
    icon->setToolTip(QString::fromLatin1(kAppTitle));
    icon->setContextMenu(menu.get());
    // A click on the icon itself brings the window, as Show window does.
    connect(icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger) window.BringForward();
    });
    icon->show();
}

TrayMenu::~TrayMenu() {
    if (icon) icon->hide();
}

QAction* TrayMenu::Action(Item item) const {
    // The separator before Quit is an action of the menu as well.
    const QList<QAction*> actions = menu->actions();
    const int at = static_cast<int>(item);
    // Quit is 4 in Item, but its action sits at index 5, after the separator. An index past the
    // end gives null.
    return actions.value(item == Item::Quit ? at + 1 : at);
}

bool TrayMenu::ModalOpen() { return QApplication::activeModalWidget() != nullptr; }

bool TrayMenu::WindowFocused() const {
    // A window that has no native handle yet counts as unfocused.
    return window.windowHandle() != nullptr && QGuiApplication::focusWindow() == window.windowHandle();
}

void TrayMenu::FromClipboard(void (MainDialog::*command)()) {
    window.BringForward();
    // A second clipboard item before the first has run replaces it.
    pending = command;
    // Only Wayland keeps the clipboard from a window without the focus.
    if (WindowFocused() || !QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        RunPending();
    else
        focusWait.start(kFocusWaitMs);
}

void TrayMenu::RunPending() {
    focusWait.stop();
    // Clearing pending first keeps focus and the timer from both running it. The command is
    // dropped when a dialog is open or pasting fails.
    const auto command = std::exchange(pending, nullptr);
    if (command != nullptr && !ModalOpen() && window.PasteClipboard()) (window.*command)();
}

}  // namespace kalmo
