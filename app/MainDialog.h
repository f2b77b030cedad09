// The main window: the text being worked on (a large text box and a subject
// line), the command strip (CommandStrip.h: eight picture buttons and the
// status of the loaded keys), the art panel at its left, and everything that
// lives for the whole run: the keychain, the global generator, the address
// lists and the user timing that stirs the generator. The commands
// themselves live in pieces of their own: MessageCommands.h (Encrypt,
// Decrypt), Composer.h (the recipients, Undo after Encrypt, Reply, the
// question before an unsent text is lost), ClipboardCommands.h (Paste, Copy,
// dropped key files), HelpPage.h and WindowPlace.h.
//
// The controls sit in Qt layouts sized by their fonts and the art: the
// window grows with the font and the scale, and its minimum is what the
// layouts need.
//
// One timer drives the window: its first tick (10 ms after construction)
// tells, once, when the generator could not be seeded, and re-arms the timer
// at one second; its second tick loads the key files of the key folder (and
// shows, once, what the folder's files gave to warn about). Which of Copy,
// Paste, Encrypt and Decrypt can be pressed follows the text box and the
// clipboard at once, as they change; every tick looks again as a safety
// net, reading no more than the start of the text; Reply follows the last
// decrypt. Every encryption, once
// done, and closing the window, however it is closed, write the generator's
// state to the seed file; a file that cannot be written is reported once.
//
// Enter in the subject box moves the focus to the text box. Escape ends the
// window only while both boxes are empty, so a half-typed message is never
// lost to a stray key; the close box ends it, asking first while a typed
// text was neither encrypted nor copied.
//
// Private keys: start asks each one's passphrase unless the settings say
// not to (KeyLocking.h); a key not unlocked then stays, locked. Decrypt on a
// message for a locked key asks its passphrase on the window's thread and
// goes on; Loaded Keys unlocks one and locks all; Ctrl+L and the idle lock
// lock all (WindowKeys.cpp).
//
// Keyboard: every command has a shortcut, named in its button's tooltip;
// Tab runs through the buttons, the subject and the text in the order they
// are seen; the Menu key and Shift+F10 open the surface menu (with About)
// from a button, and a box's own menu from a box.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ClipboardClearing.h"
#include "app/ClipboardText.h"
#include "app/Composer.h"
#include "app/HelpPage.h"
#include "app/KeyLocking.h"
#include "app/MessageCommands.h"
#include "app/TrayMenu.h"
#include "keys/Keychain.h"
#include "platform/Alert.h"
#include "platform/Home.h"
#include "random/CIsaac.h"
#include "road/Commands.h"

class QLabel;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QUrl;

namespace kalmo {

class AnimatedPicture;
class CHoverButton;
class VerdictLine;
class CommandStrip;
class PicturePanel;

class MainDialog : public QDialog {
    Q_OBJECT
public:
    // The window's controls, for Button and Control.
    enum class ControlId {
        Text,
        Panel,
        Animation,
        Status,
        Subject,
        Frame,
        Decrypt,
        Paste,
        Help,
        ShowKeys,
        Encrypt,
        QuickWipe,
        Copy,
        Reply,
    };

    static constexpr int kStartupTickMs = 10;
    static constexpr int kTickMs = 1000;
    // How much of the text the once-a-second refresh looks at for a block.
    static constexpr int kBlockHintSpan = 2599;

    // Key files and the seed file where home says; by default, where the
    // home rule (platform/Home.h) puts them.
    explicit MainDialog(QWidget* parent = nullptr, HomeDirectories home = FindHome());
    // Key files and the seed file both in programDirectory; an empty one
    // means the home rule's.
    MainDialog(QWidget* parent, std::string programDirectory);
    ~MainDialog() override;

    // ---- commands, as the buttons and the surface menu run them ----
    void OnPaste();
    void OnCopy();
    // Puts a block's text (or a part of it) onto the clipboard; a block
    // hides nothing, so the clipboard is not cleared after it.
    void CopyBlockText(const QString& text);
    void OnQuickWipe();
    void OnShowKeys();
    void OnEncrypt();
    void OnDecrypt();
    void OnHelp();
    void OnAbout();
    // Answers the message read last (Composer::Reply); pressable only after
    // a decrypt.
    void OnReply();
    // Locks every unlocked private key at once (Keychain::LockPrivateKeys):
    // the status box says so, and the next use of a key asks its passphrase
    // again. Nothing happens while a command works or a passphrase is being
    // asked for: the keychain is in use then.
    void OnLockKeys();
    // Why a passphrase is asked for; the prompt says so in a line of its own.
    enum class AskReason { Start, Message, Unlock, Sign };
    // Asks, on the window's thread, for the passphrases of the locked keys
    // of the addresses, in order, until one unlocks. True when one did. A
    // key cancelled before is asked for again: this is a new request.
    bool UnlockKeys(const std::vector<std::string>& addresses, AskReason why);
    // The idle lock (KeyLocking.h): its time comes from the settings file at
    // start; a test hands in its own clock and time.
    IdleLock& Idle() { return m_idle; }
    // Shows the window, restored if minimised, raised and active: a later
    // start of the program asked for it.
    void BringForward();

    // ---- writing and answering (Composer.h, WindowCompose.cpp) ----
    Composer& Compose() { return m_composer; }
    // A note of the last command in the status box; an empty one gives the
    // box back to the keys' status.
    void ShowStatusNote(const QString& note);

    // ---- the tray (TrayMenu.h, WindowTray.cpp) ----
    // Makes the tray menu, with its icon when the tray is available; the
    // window makes it at start as the desktop says, and a test may make it
    // again with a tray of its own choosing.
    void UseTray(bool trayAvailable);
    TrayMenu& Tray() { return *m_tray; }
    // The clipboard's text into the text box, as Paste; false when nothing
    // was put there (no text, too large, or a command works).
    bool PasteClipboard();
    // Ends the window and with it the program, even when closing is set to
    // keep the program in the tray.
    void Quit();

    // What one tick of the window's timer does; the timer calls it, and a test may call
    // it to deliver a tick at a moment of its choosing.
    void OnTimer();

    // Seeds the global generator (the constructor does); false when it could
    // not be seeded. The next tick tells why, once; encrypting is refused
    // until a seeding succeeds.
    bool SeedGenerator();

    // The end of Decrypt (MessageCommandRunner::ShowDecrypted). Tests hand
    // it outcomes that only crafted messages give.
    void ShowDecrypted(DecryptOutcome& outcome, QStringList& pieces) { m_commands.ShowDecrypted(outcome, pieces); }

    // Loads every key file of the key folder, private ones first, and fills
    // the two address lists. Called once, by the second tick.
    void DiscoverKeys();

    // Enables Copy, Paste, Encrypt and Decrypt to match the text box and the
    // clipboard (Paste only while the window is active); all four stay off
    // while a command works.
    void RefreshCommandStates();

    // Loads key files written since the folder was loaded (made or imported
    // from the window) into the keys in use, without a restart: a public key
    // at once, a private one after its passphrase. The status text follows;
    // what the files give to warn about is shown.
    void ReloadKeyFiles(const std::vector<std::string>& paths);

    // Writes the generator's state to the seed file now; a failure is told
    // once, in a message box.
    void SaveSeed();

    // ---- state, for the commands and for tests ----
    QPlainTextEdit* TextBox() const { return m_textBox; }
    QLineEdit* SubjectBox() const { return m_subjectBox; }
    // The line under the subject: the verdict on a decrypted message's
    // signature, or what the block just made is (its length, its parts).
    VerdictLine* MessageLine() const { return m_messageLine; }
    QLabel* StatusText() const;
    CHoverButton* Button(ControlId id) const;
    // Any control (a button through Button).
    QWidget* Control(ControlId id) const;
    QMenu* SurfaceMenu() const { return m_surfaceMenu; }
    ClipboardClearing& Clearing() { return m_clearing; }
    // The help page's own window, once it has been needed.
    QWidget* HelpWindow() const { return m_help.Window(); }
    // How Help opens the page; QDesktopServices::openUrl unless a test says
    // otherwise. False when nothing could open it.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { m_help.SetUrlOpener(std::move(opener)); }
    // The window's first size: the layouts' wish, with the text box's
    // (WindowControls.h).
    QSize FirstSize() const;

    const std::vector<std::string>& PrivateKeyAddresses() const { return m_privateKeyAddresses; }
    const std::vector<std::string>& PublicKeyAddresses() const { return m_publicKeyAddresses; }
    const std::vector<std::uint32_t>& Ticks() const { return m_ticks; }
    bool IsActiveFlag() const noexcept { return m_active; }
    bool DiscoveryStarted() const noexcept { return m_discoveryStarted; }
    const HomeDirectories& Home() const { return m_home; }
    Keychain& GetKeychain() { return m_keychain; }
    CIsaac& Generator() { return m_generator; }

    // The help page as a local file the browser can open (HelpPage::Path).
    QString HelpPagePath() { return m_help.Path(); }

    // Ends the window (Escape, the close box, or a caller), writes the seed
    // file and remembers the window's size and place. While a command works
    // the end waits for it: the work is cancelled and the window ends after.
    void done(int result) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A public key file (".pubrsa") dropped on the window is imported.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ConnectChanges();
    void OnInitDialog();
    void OnShortcut(std::size_t index);
    void OpenSurfaceMenuFor(QWidget* focus);
    void RecordTick();
    bool IsOverInputControl(const QPoint& pos) const;
    // True while the text box or the subject box holds anything.
    bool HoldsText() const;
    void ShowMessage(const std::string& text);
    // The prompt the keychain calls; off the window's thread it never asks.
    std::optional<std::string> AskPassphrase(const std::string& keyText, bool retry);
    // The list of private key addresses follows the keychain's unlocked keys.
    void SyncPrivateAddresses();
    // The idle lock's due time, checked by every tick.
    void LockWhenIdle();
    // The status box's own text about the keys, unless a clipboard note is
    // showing.
    void ShowKeysStatus();
    void ShowClipboardNote(const QString& note);
    void SaveGeneratorState();
    // The surface menu's remembered choices for writing (WindowCompose.cpp).
    void AddComposeChoices();
    // A typed text that was neither encrypted nor copied is lost only when
    // the user says so; true when closing may go ahead.
    bool MayDiscardDraft();
    // Closing the window hides it instead when the settings keep the program
    // in the tray and there is one; true when it was hidden.
    bool HideToTray();
    // The first failed save is told: in a message box, or on standard error
    // while the window is being torn down.
    void ReportSeedSave(const SeedSave& saved, bool inBox);

    // ---- controls ----
    CommandStrip* m_strip = nullptr;
    QLineEdit* m_subjectBox = nullptr;
    VerdictLine* m_messageLine = nullptr;
    AnimatedPicture* m_animation = nullptr;
    PicturePanel* m_picturePanel = nullptr;
    QPlainTextEdit* m_textBox = nullptr;
    QLabel* m_subjectLabel = nullptr;
    QMenu* m_surfaceMenu = nullptr;

    bool m_active = false;
    std::vector<std::string> m_privateKeyAddresses;
    std::vector<std::string> m_publicKeyAddresses;
    std::vector<std::uint32_t> m_ticks;
    // The keychain comes first: the generator's seed file is read after the
    // key library is prepared, as at every start.
    Keychain m_keychain;
    CIsaac m_generator;
    ClipboardText m_clipboard;
    ClipboardClearing m_clearing{m_clipboard};
    MessageCommandRunner m_commands{*this};
    Composer m_composer{*this};
    HelpPage m_help;

    HomeDirectories m_home;
    QBasicTimer m_timer;
    bool m_startupTickPending = true;
    bool m_discoveryStarted = false;
    bool m_clipboardNote = false;
    // The note in the status box is the last command's, not the clipboard's.
    bool m_commandNote = false;
    // The generator could not be seeded, and the window has yet to say so.
    bool m_unseededToTell = false;
    bool m_stateSaved = false;
    bool m_seedSaveReported = false;
    // Keys are being asked for: the keychain is in the middle of a lookup.
    int m_asking = 0;
    // Why the keychain's next prompt asks; Unlock but while the folder is
    // loaded at start or a message's keys are asked for.
    AskReason m_askReason = AskReason::Unlock;
    // The user (or the idle lock) locked the keys; the status says so until
    // one is unlocked again.
    bool m_keysLocked = false;
    IdleLock m_idle;
    std::unique_ptr<TrayMenu> m_tray;
    // Quit was chosen: closing ends the program, tray or not.
    bool m_quitting = false;
    AlertHandler m_previousAlertHandler;
};

}  // namespace kalmo
