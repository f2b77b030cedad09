// The main window: the text being worked on (a large text box and a subject
// line), the row of seven picture buttons that run the commands, the status
// of the loaded keys, and everything that lives for the whole run: the
// keychain, the global generator, the address lists and the user timing
// that stirs the generator.
//
// One timer drives the window: its first tick (10 ms after construction)
// re-arms it at one second, its second tick loads the key files of the key
// folder (and shows, once, what the folder's files gave to warn about).
// Which of Copy, Paste, Encrypt and Decrypt can be pressed follows the text
// box and the clipboard at once, as they change; every tick looks again as a
// safety net, reading no more than the start of the text. Every encryption,
// once done, and closing the window, however it is closed, write the
// generator's state to the seed file; a file that cannot be written is
// reported once.
//
// Enter in the subject box moves the focus to the text box. Escape ends the
// window only while both boxes are empty, so a half-typed message is never
// lost to a stray key; the close box always ends it.
//
// Keyboard: every command has a shortcut, named in its button's tooltip;
// Tab runs through the buttons, the subject and the text in the order they
// are seen; the Menu key and Shift+F10 open the surface menu (with About)
// from a button, and a box's own menu from a box.
//
// Encrypting and decrypting run on a thread of their own (LongWork.h); the
// window keeps painting, shows progress and offers Cancel, and takes no
// other command meanwhile. The text box takes at most what BoxText.h allows;
// a longer decrypted or pasted text is refused with a message and the box
// keeps what it held. Names and subjects from a message show control
// characters as visible marks.
//
// The window remembers its size and place (QSettings, in the user's
// configuration directory); the first time it is placed to fit the screen's
// free area.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ClipboardText.h"
#include "app/LongWork.h"
#include "keys/Keychain.h"
#include "platform/Alert.h"
#include "platform/Home.h"
#include "random/CIsaac.h"
#include "road/Commands.h"

class QGroupBox;
class QLabel;
class QKeyEvent;
class QKeySequence;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QTemporaryDir;
class QUrl;

namespace kalmo {

class AnimatedPicture;
class CHoverButton;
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
    void OnQuickWipe();
    void OnShowKeys();
    void OnEncrypt();
    void OnDecrypt();
    void OnHelp();
    void OnAbout();

    // What one tick of the window's timer does; the timer calls it, and a test may call
    // it to deliver a tick at a moment of its choosing.
    void OnTimer();

    // The end of Decrypt, on the window's thread: tells a failure (names from
    // the message shown with visible control marks), or puts the subject and
    // the text (`pieces`, wiped here) into the boxes and says when the text
    // was cut at NUL bytes. Tests hand it outcomes that only crafted
    // messages give.
    void ShowDecrypted(DecryptOutcome& outcome, QStringList& pieces);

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

    // ---- state, for the commands and for tests ----
    QPlainTextEdit* TextBox() const { return textBox; }
    QLineEdit* SubjectBox() const { return subjectBox; }
    QLabel* StatusText() const { return statusText; }
    CHoverButton* Button(ControlId id) const;
    // Any control (a button through Button).
    QWidget* Control(ControlId id) const;
    QMenu* SurfaceMenu() const { return surfaceMenu; }
    // The help page's own window, once it has been needed.
    QWidget* HelpWindow() const { return m_helpWindow; }
    // How many pixels one pixel of the window's plan is: 1 at a 96-dpi font.
    qreal Unit() const noexcept { return m_unit; }
    // How Help opens the page; QDesktopServices::openUrl unless a test says
    // otherwise. False when nothing could open it.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    const std::vector<std::string>& PrivateKeyAddresses() const { return privateKeyAddresses; }
    const std::vector<std::string>& PublicKeyAddresses() const { return publicKeyAddresses; }
    const std::vector<std::uint32_t>& Ticks() const { return m_ticks; }
    bool IsActiveFlag() const noexcept { return m_active; }
    bool DiscoveryStarted() const noexcept { return m_discoveryStarted; }
    const HomeDirectories& Home() const { return m_home; }
    Keychain& GetKeychain() { return keychain; }
    CIsaac& Generator() { return generator; }

    // The help page as a local file the browser can open: the installed copy
    // when there is one, else the compiled-in page written to a private
    // temporary directory. Empty when neither can be had.
    QString HelpPagePath();

    // Ends the window (Escape, the close box, or a caller), writes the seed
    // file and remembers the window's size and place. While a command works
    // the end waits for it: the work is cancelled and the window ends after.
    void done(int result) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A public key file (".pubrsa") dropped on the window is imported.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Command;
    void CreateControls();
    void OnInitDialog();
    void BindCommands();
    void LayOut(int width, int height);
    void PlaceOnScreen();
    void SaveGeometry();
    void OpenSurfaceMenuFor(QWidget* focus);
    void ShowHelpWindow();
    bool IsOwnShortcut(const QKeyEvent& key) const;
    // Puts a text into the text box, refusing one that does not fit with
    // tooLargeMessage. False when refused.
    bool PutText(const QStringList& pieces, std::uint64_t bytes, std::uint64_t lines, const char* tooLargeMessage);
    // Runs work off the window's thread with the commands held back; false
    // when cancelled.
    bool RunCommandWork(const char* label, std::uint64_t total, const std::function<void(WorkProgress&)>& work);
    void RecordTick();
    bool IsOverInputControl(const QPoint& pos) const;
    // True while the text box or the subject box holds anything.
    bool HoldsText() const;
    void ShowMessage(const std::string& text);
    void ShowMessageText(const QString& text);
    // The local ".pubrsa" files among dropped data.
    std::vector<std::string> DroppedKeyFiles(const QMimeData* data) const;
    // A pasted public key file text (and no message block) pressed Decrypt
    // on: offers to import it. True when the text was such a key.
    bool OfferKeyImport(const std::string& pasted);
    void SaveGeneratorState();
    // The first failed save is told: in a message box, or on standard error
    // while the window is being torn down.
    void ReportSeedSave(const SeedSave& saved, bool inBox);

    // ---- controls, in the order they are bound ----
    CHoverButton* showKeysButton = nullptr;
    QGroupBox* frame = nullptr;
    QLineEdit* subjectBox = nullptr;
    QLabel* statusText = nullptr;
    AnimatedPicture* animation = nullptr;
    PicturePanel* picturePanel = nullptr;
    CHoverButton* pasteButton = nullptr;
    CHoverButton* copyButton = nullptr;
    CHoverButton* decryptButton = nullptr;
    CHoverButton* encryptButton = nullptr;
    QPlainTextEdit* textBox = nullptr;
    CHoverButton* helpButton = nullptr;
    CHoverButton* quickWipeButton = nullptr;
    QLabel* subjectLabel = nullptr;
    QMenu* surfaceMenu = nullptr;
    QPointer<QWidget> m_helpWindow;
    std::vector<std::pair<CHoverButton*, QKeySequence>> m_shortcuts;

    bool m_active = false;
    std::vector<std::string> privateKeyAddresses;
    std::vector<std::string> publicKeyAddresses;
    std::vector<std::uint32_t> m_ticks;
    // The keychain comes first: the generator's seed file is read after the
    // key library is prepared, as at every start.
    Keychain keychain;
    CIsaac generator;
    ClipboardText clipboard;

    HomeDirectories m_home;
    QBasicTimer m_timer;
    bool m_startupTickPending = true;
    bool m_discoveryStarted = false;
    qreal m_unit = 1.0;
    // A command is working: the others wait, and closing waits for it.
    bool m_busy = false;
    bool m_closePending = false;
    int m_closeResult = 0;
    WorkProgress* m_work = nullptr;
    std::function<bool(const QUrl&)> m_openUrl;
    bool m_stateSaved = false;
    bool m_seedSaveReported = false;
    AlertHandler m_previousAlertHandler;
    std::unique_ptr<QTemporaryDir> m_helpDir;
};

}  // namespace kalmo
