// The program in the desktop's tray: an icon (the program's own) whose menu
// works on the clipboard without going through the window first.
//
//   Decrypt clipboard    the window comes forward, takes the clipboard's
//                        text into its text box and decrypts it there: the
//                        plaintext is shown, never put on the clipboard.
//   Encrypt clipboard…   the window comes forward with the clipboard's text
//                        and asks for the recipients, as Encrypt does.
//   Show window          restored, raised and active.
//   Lock keys            every unlocked private key is locked (Ctrl+L).
//   Quit                 ends the program, even when closing the window
//                        keeps it in the tray.
//
// The window comes forward before the clipboard is read: a Wayland desktop
// gives the clipboard only to the window that has the focus, so there the
// clipboard is read once the focus has come (or after kFocusWaitMs without
// it, when the clipboard reads as the compositor lets it).
//
// While a dialog of the program waits for an answer (a passphrase, the
// recipients), the clipboard items and Quit only bring the window forward
// with it: the keys and the boxes are in use.
//
// The icon is made only where the desktop has a tray; without one nothing
// changes. The menu and its actions exist either way, so that they can be
// run without a desktop.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kalmo {

class MainDialog;

// True when the desktop shows tray icons now.
bool DesktopHasTray();

// "window/keepInTray" in the settings file (WindowPlace.h): true keeps the
// program running in the tray when the window is closed, where there is a
// tray; anything but a clear "true" (the default: absent) lets closing end
// the program.
bool KeepInTray();
void SetKeepInTray(bool keep);

// "window/startAtLogin" in the settings file, read the same way: a clear
// "true" starts the program at login (platform/Autostart.h). There is no
// control for it in the window; the settings file holds it.
bool StartAtLogin();
void SetStartAtLogin(bool start);
// Writes or removes the autostart entry as the setting says; a failure is
// told on standard error, and the program goes on.
void ApplyStartAtLogin();

class TrayMenu : public QObject {
    Q_OBJECT
public:
    enum class Item { DecryptClipboard, EncryptClipboard, ShowWindow, LockKeys, Quit };
    static constexpr int kFocusWaitMs = 1500;

    // The icon is made and shown only when trayAvailable.
    TrayMenu(MainDialog& window, bool trayAvailable);
    ~TrayMenu() override;
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    QMenu* Menu() const { return menu.get(); }
    QAction* Action(Item item) const;
    // Null without a tray.
    QSystemTrayIcon* Icon() const { return icon.get(); }
    bool HasTray() const noexcept { return icon != nullptr; }

private:
    // Brings the window forward, then puts the clipboard's text into its
    // box and runs `command` on it, once the window may read the clipboard.
    void FromClipboard(void (MainDialog::*command)());
    bool WindowFocused() const;
    static bool ModalOpen();
    void RunPending();

    MainDialog& window;
    // The clipboard command waiting for the window's focus.
    void (MainDialog::*pending)() = nullptr;
    QTimer focusWait;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QSystemTrayIcon> icon;
};

}  // namespace kalmo
