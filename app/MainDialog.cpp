#include "app/MainDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QThread>

#include <cstdio>
#include <utility>

#include "app/AboutDialog.h"
#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/ClipboardCommands.h"
#include "app/CommandStrip.h"
#include "app/EditText.h"
#include "app/PlainMessage.h"
#include "app/WindowControls.h"
#include "app/WindowPlace.h"
#include "armour/ArmouredBlock.h"
#include "armour/BlockParts.h"
#include "dialogs/LoadedKeysDialog.h"
#include "dialogs/PassphraseDialog.h"
#include "keys/KeyExchange.h"
#include "keys/KeyFileDirectory.h"
#include "keys/VerifiedKeys.h"
#include "platform/Platform.h"
#include "road/RoadMessages.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/CHoverButton.h"
#include "widgets/PicturePanel.h"

namespace kalmo {

namespace {

void AddWarningLines(const KeyFolderLoad& load, std::vector<std::string>& lines) {
    for (const KeyFolderWarning& warning : load.warnings) lines.push_back(KeyFolderWarningText(warning));
}

// The window's pictures.
constexpr const char* kWindowIcon = ":/kalmo/icon.png";

// The command strip's buttons, left to right: the one table they are made
// from, and how the window names each.
struct StripRow {
    MainDialog::ControlId id;
    const char* name;
    const char* picture;
    const char* tip;
    const char* keys;
    void (MainDialog::*run)();
};

constexpr StripRow kStripRows[] = {
    {MainDialog::ControlId::Copy, "copyButton", ":/kalmo/strip_copy.png", kTipCopy, kShortcutCopy, &MainDialog::OnCopy},
    {MainDialog::ControlId::Paste, "pasteButton", ":/kalmo/strip_paste.png", kTipPaste, kShortcutPaste,
     &MainDialog::OnPaste},
    {MainDialog::ControlId::Encrypt, "encryptButton", ":/kalmo/strip_encrypt.png", kTipEncrypt, kShortcutEncrypt,
     &MainDialog::OnEncrypt},
    {MainDialog::ControlId::Decrypt, "decryptButton", ":/kalmo/strip_decrypt.png", kTipDecrypt, kShortcutDecrypt,
     &MainDialog::OnDecrypt},
    {MainDialog::ControlId::Reply, "replyButton", ":/kalmo/strip_reply.png", kTipReply, kShortcutReply,
     &MainDialog::OnReply},
    {MainDialog::ControlId::QuickWipe, "quickWipeButton", ":/kalmo/strip_wipe.png", kTipQuickWipe, kShortcutQuickWipe,
     &MainDialog::OnQuickWipe},
    {MainDialog::ControlId::ShowKeys, "showKeysButton", ":/kalmo/strip_keys.png", kTipShowKeys, kShortcutShowKeys,
     &MainDialog::OnShowKeys},
    {MainDialog::ControlId::Help, "helpButton", ":/kalmo/strip_help.png", kTipHelp, kShortcutHelp, &MainDialog::OnHelp},
};

// The commands that follow the text and the clipboard.
constexpr MainDialog::ControlId kTextCommands[] = {MainDialog::ControlId::Copy, MainDialog::ControlId::Paste,
                                                   MainDialog::ControlId::Encrypt, MainDialog::ControlId::Decrypt};

QString Latin(const char* text) { return QString::fromLatin1(text); }

}  // namespace

// ============================================================ construction ==

MainDialog::MainDialog(QWidget* parent, std::string programDirectory)
    : MainDialog(parent, programDirectory.empty() ? FindHome() : HomeIn(std::move(programDirectory))) {}

MainDialog::MainDialog(QWidget* parent, HomeDirectories home)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      m_home(std::move(home)) {
    m_generator.SetSeedFilePath(m_home.SeedFilePath());

    // Core alerts ("Unable to access key file", generator failures) become
    // message boxes over this window; a thread other than the window's has
    // no business raising one and writes to standard error instead.
    m_previousAlertHandler = SetAlertHandler([this](const std::string& text) {
        if (QThread::currentThread() != thread()) {
            std::fprintf(stderr, "%s\n", text.c_str());
            return;
        }
        ShowMessage(text);
    });

    m_keychain.SetPassphrasePrompt(
        [this](const std::string& keyText, bool retry) { return AskPassphrase(keyText, retry); });

    OnInitDialog();
    UseTray(DesktopHasTray());
}

MainDialog::~MainDialog() {
    m_timer.stop();
    // Hiding still reaches the boxes' signals and filters (an input method
    // commits its pending text when the window loses the keyboard), so the
    // window is hidden while it is whole, and the boxes reach it no more
    // once its members start to go.
    hide();
    m_textBox->viewport()->removeEventFilter(this);
    for (QObject* watched : {static_cast<QObject*>(m_textBox), static_cast<QObject*>(m_subjectBox),
                             static_cast<QObject*>(m_strip), static_cast<QObject*>(&m_clipboard)}) {
        watched->removeEventFilter(this);
        watched->disconnect(this);
    }
    if (m_animation != nullptr) m_animation->Stop();
    if (!m_stateSaved) ReportSeedSave(m_generator.SaveState(), false);
    SetAlertHandler(std::move(m_previousAlertHandler));
}

void MainDialog::CreateControls() {
    setWindowTitle(Latin(kAppTitle));
    setMouseTracking(true);
    const WindowControls made = MakeWindowControls(this);
    m_picturePanel = made.panel;
    m_animation = made.animation;
    m_subjectLabel = made.subjectLabel;
    m_subjectBox = made.subject;
    m_messageLine = made.signature;
    m_textBox = made.text;
    m_textBox->installEventFilter(this);
    // A key file dropped on the text box is imported, not pasted as its name.
    m_textBox->viewport()->installEventFilter(this);
    setAcceptDrops(true);
    m_subjectBox->installEventFilter(this);

    std::vector<CommandStrip::Command> table;
    for (const StripRow& row : kStripRows)
        table.push_back({row.name, row.picture, row.tip, row.keys, [this, run = row.run] { (this->*run)(); }});
    m_strip = new CommandStrip(
        this, std::move(table),
        {Latin(kStatusNoKeysLoaded), Latin(kStatusKeysLoaded), Latin(kStatusNoKeysFound),
         Latin(kStatusClipboardClears).arg(kClipboardClearMaxSeconds), Latin(kStatusClipboardCleared),
         Latin(kStatusBlockReady), Latin(kStatusBlockCopied), Latin(kStatusReplying), Latin(kStatusPartsReady),
         Latin(kStatusPartCopied).arg(kMaxParts).arg(kMaxParts)});
    m_strip->setObjectName(QStringLiteral("frame"));
    // The strip's bare surface (and the status box on it) is the window's
    // surface: moves over it are user timing too.
    m_strip->setMouseTracking(true);
    m_strip->installEventFilter(this);
    connect(m_strip, &CommandStrip::ShortcutPressed, this, &MainDialog::OnShortcut);
    auto* lockKeys = new QShortcut(QKeySequence(Latin(kShortcutLockKeys)), this);
    lockKeys->setObjectName(QStringLiteral("lockKeysShortcut"));
    connect(lockKeys, &QShortcut::activated, this, &MainDialog::OnLockKeys);
    Button(ControlId::ShowKeys)->setEnabled(false);

    // Static controls let the mouse through to the surface beneath, so moves
    // over them count as user timing and a right click there opens the
    // surface menu.
    for (QWidget* still : std::initializer_list<QWidget*>{StatusText(), m_picturePanel, m_animation, m_subjectLabel})
        still->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Tab follows the eye: the buttons left to right, the subject, the text.
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i <= m_strip->Size(); ++i) {
        QWidget* next = i < m_strip->Size() ? static_cast<QWidget*>(m_strip->ButtonAt(i)) : m_subjectBox;
        if (previous != nullptr) setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(m_subjectBox, m_textBox);

    ConnectChanges();

    // The desktop's window menu cannot take items; the About item sits in the
    // context menu of the window's surface instead.
    m_surfaceMenu = new QMenu(this);
    m_surfaceMenu->addAction(Latin(kAboutMenuText), this, &MainDialog::OnAbout);
    AddComposeChoices();
    LayOutWindow(this, m_strip, made);
}

// What follows the boxes and the clipboard as they change.
void MainDialog::ConnectChanges() {
    // Every change of either box is user timing, typed or not, and may
    // change which commands apply.
    connect(m_textBox, &QPlainTextEdit::textChanged, this, &MainDialog::RecordTick);
    connect(m_subjectBox, &QLineEdit::textChanged, this, &MainDialog::RecordTick);
    connect(m_textBox, &QPlainTextEdit::textChanged, this, &MainDialog::RefreshCommandStates);
    connect(m_textBox, &QPlainTextEdit::textChanged, this, [this] { m_composer.Edited(); });
    connect(m_subjectBox, &QLineEdit::textChanged, this, [this] { m_composer.Edited(); });
    connect(&m_clipboard, &ClipboardText::Changed, this, &MainDialog::RefreshCommandStates);
    connect(&m_clearing, &ClipboardClearing::Armed, this,
            [this](int seconds) { ShowClipboardNote(Latin(kStatusClipboardClears).arg(seconds)); });
    connect(&m_clearing, &ClipboardClearing::Finished, this, [this](bool cleared) {
        if (cleared) {
            ShowClipboardNote(Latin(kStatusClipboardCleared));
        } else {
            m_clipboardNote = false;
            ShowKeysStatus();
        }
    });
    connect(&m_clearing, &ClipboardClearing::NoteOver, this, [this] {
        m_clipboardNote = false;
        ShowKeysStatus();
    });
}

QSize MainDialog::FirstSize() const { return sizeHint().expandedTo(minimumSizeHint()); }

void MainDialog::OnInitDialog() {
    CreateControls();
    setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));

    // May take a while without a complete seed file: it polls the system.
    (void)SeedGenerator();
    m_idle.SetMinutes(LockAfterMinutes());
    m_timer.start(kStartupTickMs, this);

    PlaceWindow(*this, FirstSize());
    // Every control has its place from the start, shown or not.
    layout()->activate();
    for (QWidget* holder : {static_cast<QWidget*>(m_strip), static_cast<QWidget*>(m_picturePanel)})
        holder->layout()->activate();
    m_textBox->setFocus(Qt::OtherFocusReason);
}

bool MainDialog::SeedGenerator() {
    const bool seeded = m_generator.InitGlobal();
    m_unseededToTell = !seeded;
    return seeded;
}

QLabel* MainDialog::StatusText() const { return m_strip->Status(); }

CHoverButton* MainDialog::Button(ControlId id) const {
    for (std::size_t i = 0; i < std::size(kStripRows); ++i)
        if (kStripRows[i].id == id) return m_strip->ButtonAt(i);
    return nullptr;
}

QWidget* MainDialog::Control(ControlId id) const {
    switch (id) {
        case ControlId::Text: return m_textBox;
        case ControlId::Panel: return m_picturePanel;
        case ControlId::Animation: return m_animation;
        case ControlId::Status: return StatusText();
        case ControlId::Subject: return m_subjectBox;
        case ControlId::Frame: return m_strip;
        default: return Button(id);
    }
}

// A shortcut presses its button, so it does what a click would: only when
// the command applies now.
void MainDialog::OnShortcut(std::size_t index) {
    RefreshCommandStates();
    CHoverButton* button = m_strip->ButtonAt(index);
    if (button != nullptr && button->isEnabled() && !m_commands.Busy()) button->click();
}

// =================================================================== timer ==

void MainDialog::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) {
        OnTimer();
        return;
    }
    QDialog::timerEvent(event);
}

void MainDialog::OnTimer() {
    if (m_startupTickPending) {
        m_startupTickPending = false;
        m_timer.start(kTickMs, this);
    } else if (!m_discoveryStarted) {
        // Set before the scan: its passphrase dialogs run their own event
        // loops, and a tick delivered inside one must not scan again.
        m_discoveryStarted = true;
        DiscoverKeys();
        ShowKeysStatus();
        StatusText()->setToolTip(Latin(kKeyFolderLabel) + QString::fromStdString(m_home.keyDir));
        // Enabled with no keys too: its dialog tells where key files go.
        Button(ControlId::ShowKeys)->setEnabled(true);
        m_active = true;
    }
    // Told once, in the window rather than before it: nothing will be
    // encrypted until the generator is seeded, and this is why.
    if (m_unseededToTell) {
        m_unseededToTell = false;
        ShowMessage(std::string(kMsgGeneratorNotSeeded) + GeneratorStateText(m_generator.State()));
    }
    LockWhenIdle();
    RefreshCommandStates();
}

void MainDialog::DiscoverKeys() {
    if (m_home.keyDir.empty()) return;
    // Keys not asked for now, and those whose prompt is cancelled, stay
    // locked: a message for one, or Unlock in Loaded Keys, asks later.
    const bool askNow = AskKeysAtStart();
    const QScopedValueRollback<AskReason> reason(m_askReason, AskReason::Start);
    const KeyFolderLoad load =
        LoadKeyDirectory(m_keychain, m_home.keyDir, m_privateKeyAddresses, m_publicKeyAddresses,
                         askNow ? PrivateKeyFiles::UnlockElseKeepLocked : PrivateKeyFiles::WhenNamed);
    if (load.warnings.empty()) return;
    std::vector<std::string> lines;
    AddWarningLines(load, lines);
    ShowMessage(JoinedLines(lines));
}

void MainDialog::RefreshCommandStates() {
    const QTextDocument& document = *m_textBox->document();
    if (m_commands.Busy()) {
        for (const ControlId id : kTextCommands) Button(id)->setEnabled(false);
        Button(ControlId::Reply)->setEnabled(false);
        return;
    }
    Button(ControlId::Copy)->setEnabled(!document.isEmpty());
    if (m_active) Button(ControlId::Paste)->setEnabled(m_clipboard.HasText());

    const QString lead = LeadingText(document, kBlockHintSpan);
    const QByteArray leadUtf8 = lead.toUtf8();  // the hint's dashes may be an editor's
    const std::string_view leadBytes(leadUtf8.constData(), static_cast<std::size_t>(leadUtf8.size()));
    const bool holdsBlock = HoldsArmourHint(leadBytes);
    const bool holdsKey = !holdsBlock && HoldsPublicKeyText(leadBytes);
    Button(ControlId::Decrypt)->setEnabled(!lead.isEmpty() && (holdsBlock || holdsKey));
    Button(ControlId::Encrypt)->setEnabled(!lead.isEmpty() && !holdsBlock);
    Button(ControlId::Reply)->setEnabled(m_composer.CanReply());
}

void MainDialog::ReloadKeyFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> told;
    for (const std::string& path : paths) {
        // A new private key whose passphrase was not given stays, locked.
        AddWarningLines(LoadNewKeyFile(m_keychain, path, m_privateKeyAddresses, m_publicKeyAddresses,
                                       PrivateKeyFiles::UnlockElseKeepLocked),
                        told);
    }
    if (!paths.empty()) ShowKeysStatus();
    RefreshCommandStates();
    if (!told.empty()) ShowMessage(JoinedLines(told));
}

// ========================================================== window events ==

void MainDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!IsOverInputControl(event->position().toPoint())) RecordTick();
    QDialog::mouseMoveEvent(event);
}

// The edit boxes and the buttons keep the mouse to themselves.
bool MainDialog::IsOverInputControl(const QPoint& pos) const {
    for (const QWidget* w = childAt(pos); w != nullptr && w != this; w = w->parentWidget()) {
        if (w == m_textBox || w == m_subjectBox || qobject_cast<const CHoverButton*>(w) != nullptr) return true;
    }
    return false;
}

void MainDialog::RecordTick() {
    m_ticks.push_back(GetTickCount());
    m_idle.Touch();
}

void MainDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        m_active = isActiveWindow() && !isMinimized();
    QDialog::changeEvent(event);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_textBox && event->type() == QEvent::FocusIn) m_active = true;
    // Right after Encrypt, Undo in either box brings the draft back.
    if ((watched == m_textBox || watched == m_subjectBox) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) && !m_commands.Busy() && m_composer.Undo())
        return true;
    if (watched == m_strip && event->type() == QEvent::MouseMove) {
        RecordTick();
        return true;
    }
    // The boxes would keep some of the window's shortcuts for their own
    // editing keys (Ctrl+K deletes to the end of the line); the window's
    // commands come first.
    if ((watched == m_textBox || watched == m_subjectBox) && event->type() == QEvent::ShortcutOverride &&
        m_strip->IsShortcut(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    if (watched == m_textBox->viewport() && !m_commands.Busy() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        if (!DroppedKeyFiles(static_cast<QDropEvent*>(event)->mimeData(), m_home.keyDir).empty()) {
            if (event->type() == QEvent::DragEnter)
                dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            else
                dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedKeyFiles(event->mimeData(), m_home.keyDir).empty()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedKeyFiles(event->mimeData(), m_home.keyDir);
    // The keychain is the long work's while it runs.
    if (files.empty() || m_commands.Busy()) return;
    event->acceptProposedAction();
    ReloadKeyFiles(ImportDroppedKeyFiles(this, files, m_home.keyDir));
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    // The Menu key and Shift+F10 ask the focused control for its menu, as a
    // right click would; a button passes the request on to the surface.
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (event->key() == Qt::Key_Menu || shiftF10) {
        QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
        const QPoint centre = focus->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, focus->mapToGlobal(centre));
        QApplication::sendEvent(focus, &menu);
        event->accept();
        return;
    }
    // Escape ends an empty window only: a stray press (or one meant for a
    // menu that never opened) must not throw a typed message away. The close
    // box still ends the window whatever it holds.
    if (event->matches(QKeySequence::Cancel) && HoldsText()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_subjectBox->hasFocus()) m_textBox->setFocus(Qt::TabFocusReason);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MainDialog::HoldsText() const { return !m_textBox->document()->isEmpty() || !m_subjectBox->text().isEmpty(); }

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        OpenSurfaceMenuFor(focusWidget());
        event->accept();
        return;
    }
    if (IsOverInputControl(event->pos())) {
        QDialog::contextMenuEvent(event);
        return;
    }
    m_surfaceMenu->popup(event->globalPos());
    event->accept();
}

void MainDialog::OpenSurfaceMenuFor(QWidget* focus) {
    if (m_surfaceMenu->isVisible()) return;
    const QWidget* at = focus != nullptr ? focus : this;
    m_surfaceMenu->popup(at->mapToGlobal(at->rect().center()));
    m_surfaceMenu->setActiveAction(m_surfaceMenu->actions().value(0));
}

void MainDialog::done(int result) {
    if (m_commands.Busy()) {
        // The work holds the keychain and the generator: it ends first.
        m_commands.CloseWhenDone(result);
        return;
    }
    if (HideToTray() || !MayDiscardDraft()) return;
    RememberWindowPlace(*this);
    QDialog::done(result);
    SaveGeneratorState();
}

void MainDialog::SaveGeneratorState() {
    m_stateSaved = true;
    ReportSeedSave(m_generator.SaveState(), true);
}

void MainDialog::SaveSeed() { ReportSeedSave(m_generator.SaveState(), true); }

void MainDialog::ReportSeedSave(const SeedSave& saved, bool inBox) {
    if (!saved.Failed() || m_seedSaveReported) return;
    m_seedSaveReported = true;
    std::string text = std::string(kMsgSeedNotSaved) + "\n" + m_generator.SeedFilePath();
    if (saved.error != 0) {
        text += '\n';
        text += saved.Reason();
    }
    if (inBox) {
        ShowMessage(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void MainDialog::ShowMessage(const std::string& text) { ShowCoreMessage(this, text); }

void MainDialog::ShowKeysStatus() {
    if (m_clipboardNote) return;
    const bool locked = !m_keychain.LockedKeys().empty();
    const bool found = !m_privateKeyAddresses.empty() || !m_publicKeyAddresses.empty() || locked;
    StatusText()->setText(Latin(!m_discoveryStarted                                     ? kStatusNoKeysLoaded
                                : m_keysLocked && locked && m_privateKeyAddresses.empty() ? kStatusKeysLocked
                                : found                                                 ? kStatusKeysLoaded
                                                                                        : kStatusNoKeysFound));
}

void MainDialog::ShowClipboardNote(const QString& note) {
    m_clipboardNote = true;
    m_commandNote = false;
    StatusText()->setText(note);
}

// ================================================================ commands ==

void MainDialog::OnPaste() { (void)PasteClipboard(); }

void MainDialog::OnCopy() {
    if (m_commands.Busy()) return;
    if (!m_composer.CopyNextPart()) CopyToClipboard(*m_textBox, m_clipboard, m_clearing);
    // A copied text is no longer lost when the window closes.
    m_textBox->document()->setModified(false);
    m_subjectBox->setModified(false);
}

void MainDialog::OnQuickWipe() {
    if (!m_commands.Busy()) m_textBox->setPlainText(QString());
}

void MainDialog::OnEncrypt() { m_commands.Encrypt(); }

void MainDialog::OnDecrypt() { m_commands.Decrypt(); }

void MainDialog::OnShowKeys() {
    if (m_commands.Busy()) return;
    KeyFolderWork work;
    work.keychain = &m_keychain;
    work.reload = [this](const std::vector<std::string>& paths, std::vector<std::string>& privateAddresses,
                         std::vector<std::string>& publicAddresses) {
        ReloadKeyFiles(paths);
        privateAddresses = m_privateKeyAddresses;
        publicAddresses = m_publicKeyAddresses;
    };
    work.unlock = [this](const std::string& address, std::vector<std::string>& privateAddresses) {
        (void)UnlockKeys({address}, AskReason::Unlock);
        privateAddresses = m_privateKeyAddresses;
    };
    work.lock = [this](std::vector<std::string>& privateAddresses) {
        OnLockKeys();
        privateAddresses = m_privateKeyAddresses;
    };
    work.marksFile = VerifiedKeysPath(m_home);
    LoadedKeysDialog::Show(this, m_privateKeyAddresses, m_publicKeyAddresses, m_home.keyDir, std::move(work));
    m_active = true;
}

void MainDialog::BringForward() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainDialog::OnHelp() { m_help.Open(this); }

void MainDialog::OnAbout() {
    AboutDialog about(this);
    about.exec();
}

}  // namespace kalmo
