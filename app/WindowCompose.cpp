// The main window's part in writing and answering (Composer.h): Reply, the
// status note of the last command, the remembered choices in the surface
// menu, and the question before a typed text is lost.
#include <QAction>
#include <QMenu>

#include "app/AppTexts.h"
#include "app/MainDialog.h"
#include "app/WindowPlace.h"

namespace kalmo {

namespace {

QString Latin(const char* text) { return QString::fromLatin1(text); }

}  // namespace

void MainDialog::OnReply() {
    if (m_commands.Busy() || !m_composer.CanReply()) return;
    m_composer.Reply();
    RefreshCommandStates();
}

void MainDialog::CopyBlockText(const QString& text) { m_clipboard.Write(text, false); }

void MainDialog::ShowStatusNote(const QString& note) {
    if (!note.isEmpty()) {
        ShowClipboardNote(note);
        m_commandNote = true;
        return;
    }
    if (!m_commandNote) return;
    m_commandNote = false;
    m_clipboardNote = false;
    ShowKeysStatus();
}

// Each choice is a tick in the menu, read from the settings file when the
// menu opens and written back when it is chosen.
void MainDialog::AddComposeChoices() {
    m_surfaceMenu->addSeparator();
    const struct {
        const char* text;
        const char* setting;
        const char* name;
    } choices[] = {
        {kMenuCopyAfterEncrypt, kSettingsCopyAfterEncrypt, "copyAfterEncrypt"},
        {kMenuQuoteInReply, kSettingsQuoteInReply, "quoteInReply"},
    };
    for (const auto& choice : choices) {
        QAction* action = m_surfaceMenu->addAction(Latin(choice.text));
        action->setObjectName(Latin(choice.name));
        action->setCheckable(true);
        connect(action, &QAction::toggled, this,
                [setting = choice.setting](bool on) { SetProgramSetting(setting, on); });
        connect(m_surfaceMenu, &QMenu::aboutToShow, action, [action, setting = choice.setting] {
            const QSignalBlocker quiet(action);
            action->setChecked(ProgramFlag(setting, false));
        });
    }
}

bool MainDialog::MayDiscardDraft() {
    // Quit from the tray may end a hidden window: the question needs it seen.
    if (!isVisible() && HoldsText()) BringForward();
    return m_composer.MayClose();
}

}  // namespace kalmo
