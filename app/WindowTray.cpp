// The main window's part in the tray: the menu is made with the window,
// closing hides the window instead of ending the program when the settings
// keep it in the tray, and Quit ends it all the same.
#include "app/ClipboardCommands.h"
#include "app/MainDialog.h"
#include "app/TrayMenu.h"
#include "app/WindowPlace.h"

namespace kalmo {

void MainDialog::UseTray(bool trayAvailable) {
    m_tray.reset();
    m_tray = std::make_unique<TrayMenu>(*this, trayAvailable);
}

bool MainDialog::PasteClipboard() { return !m_commands.Busy() && PasteFromClipboard(m_clipboard, m_commands); }

void MainDialog::Quit() {
    m_quitting = true;
    // A hidden window still ends: done() is what ends the program's run.
    done(QDialog::Rejected);
}

bool MainDialog::HideToTray() {
    if (m_quitting || !m_tray || !m_tray->HasTray() || !KeepInTray()) return false;
    RememberWindowPlace(*this);
    hide();
    // The program goes on, but a later end may not come gently (a logout):
    // the generator's state is written now as at every end.
    SaveSeed();
    return true;
}

}  // namespace kalmo
