#include "app/MainDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

#include "app/AboutDialog.h"
#include "app/AppTexts.h"
#include "app/BoxText.h"
#include "app/EditText.h"
#include "app/WindowLayout.h"
#include "armour/ArmouredBlock.h"
#include "dialogs/KeyImportPrompt.h"
#include "dialogs/LoadedKeysDialog.h"
#include "dialogs/PassphraseDialog.h"
#include "dialogs/RecipientDialog.h"
#include "keys/KeyExchange.h"
#include "keys/KeyFileDirectory.h"
#include "keys/KeyGen.h"
#include "platform/Platform.h"
#include "road/Commands.h"
#include "widgets/AnimatedPicture.h"
#include "widgets/CHoverButton.h"
#include "widgets/PicturePanel.h"

namespace kalmo {

namespace {

// One line each, for one message box.
std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

void AddWarningLines(const KeyFolderLoad& load, std::vector<std::string>& lines) {
    for (const KeyFolderWarning& warning : load.warnings) lines.push_back(KeyFolderWarningText(warning));
}

// The status box was sized for a small 8-point UI font; the desktop's UI font
// is usually wider, so the status box gets the largest size, down to 7
// points, at which every status text fits inside its frame.
// A text longer than this is no public key file's text.
constexpr qsizetype kKeyTextLookLimit = qsizetype{1} << 20;

void FitFontToWidth(QLabel* label, std::initializer_list<QString> texts) {
    QFont font = label->font();
    const int room = label->width() - 2 * label->frameWidth() - 4;
    for (qreal size = font.pointSizeF(); size >= 7.0; size -= 0.5) {
        font.setPointSizeF(size);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const QString& text : texts) fits = fits && metrics.horizontalAdvance(text) <= room;
        if (fits) break;
    }
    label->setFont(font);
}

// The window's plan is drawn for a 96-dpi font; a font set larger scales it.
constexpr qreal kPlanDpi = 96.0;

// Room the window manager's frame takes around the window, guessed before
// the window is shown: the first placement keeps the title bar on screen.
constexpr int kGuessedFrameWidth = 16;
constexpr int kGuessedFrameHeight = 48;

// Background of the animation, and how often it plays after its first pass.
const QColor kAnimationBackground(0, 80, 40);
constexpr int kAnimationLoops = 2;

// The window's pictures.
constexpr const char* kStripHelp = ":/kalmo/strip_help.png";
constexpr const char* kStripQuickWipe = ":/kalmo/strip_wipe.png";
constexpr const char* kStripDecrypt = ":/kalmo/strip_decrypt.png";
constexpr const char* kStripEncrypt = ":/kalmo/strip_encrypt.png";
constexpr const char* kStripPaste = ":/kalmo/strip_paste.png";
constexpr const char* kStripCopy = ":/kalmo/strip_copy.png";
constexpr const char* kStripShowKeys = ":/kalmo/strip_keys.png";
constexpr const char* kPanelPicture = ":/kalmo/panel.png";
constexpr const char* kAnimationPicture = ":/kalmo/emblem.gif";
constexpr const char* kWindowIcon = ":/kalmo/icon.png";

QString Latin(const char* text) { return QString::fromLatin1(text); }

CHoverButton* MakeButton(QWidget* parent, const char* name) {
    auto* button = new CHoverButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QSettings WindowSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, Latin(kSettingsOrganization),
                     Latin(kSettingsApplication));
}

}  // namespace

// ============================================================ construction ==

MainDialog::MainDialog(QWidget* parent, std::string programDirectory)
    : MainDialog(parent, programDirectory.empty() ? FindHome() : HomeIn(std::move(programDirectory))) {}

MainDialog::MainDialog(QWidget* parent, HomeDirectories home)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      m_home(std::move(home)) {
    generator.SetSeedFilePath(m_home.SeedFilePath());

    // Core alerts ("Unable to access key file", generator failures) become
    // message boxes over this window; a thread other than the window's has
    // no business raising one and writes to standard error instead.
    m_previousAlertHandler = SetAlertHandler([this](const std::string& text) {
        if (QThread::currentThread() != thread()) {
            std::fprintf(stderr, "%s\n", text.c_str());
            return;
        }
        QMessageBox box(QMessageBox::Warning, Latin(kAppTitle), QString::fromUtf8(text.c_str()), QMessageBox::Ok, this);
        box.exec();
    });

    keychain.SetPassphrasePrompt(
        [this](const std::string& keyText, bool retry) { return PassphraseDialog::Ask(this, keyText, retry); });

    OnInitDialog();
}

MainDialog::~MainDialog() {
    m_timer.stop();
    // Hiding still reaches the boxes' signals and filters (an input method
    // commits its pending text when the window loses the keyboard), so the
    // window is hidden while it is whole, and the boxes reach it no more
    // once its members start to go.
    hide();
    textBox->viewport()->removeEventFilter(this);
    for (QObject* box : {static_cast<QObject*>(textBox), static_cast<QObject*>(subjectBox)}) {
        box->removeEventFilter(this);
        box->disconnect(this);
    }
    if (animation != nullptr) animation->Stop();
    if (!m_stateSaved) ReportSeedSave(generator.SaveState(), false);
    SetAlertHandler(std::move(m_previousAlertHandler));
}

// One command of the button row: its button, picture, tooltip, shortcut and
// where it sits in the row.
struct MainDialog::Command {
    CHoverButton* button;
    ButtonSlot slot;
    const char* strip;
    const char* tip;
    const char* keys;
    void (MainDialog::*run)();
};

void MainDialog::CreateControls() {
    setWindowTitle(Latin(kAppTitle));
    m_unit = std::max(1.0, logicalDpiY() / kPlanDpi);
    setMinimumSize(MinimumClientSize(m_unit));
    setMouseTracking(true);

    // The decorative controls are lowered beneath the rest below, so the
    // animation lies on the panel and the buttons in the frame.
    textBox = new QPlainTextEdit(this);
    textBox->setObjectName(QStringLiteral("textBox"));
    textBox->setAccessibleName(Latin(kAccessibleText));
    // Long lines wrap at the box's edge; the text itself keeps its lines.
    textBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textBox->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBox->setTabChangesFocus(true);
    textBox->installEventFilter(this);
    // A key file dropped on the text box is imported, not pasted as its name.
    textBox->viewport()->installEventFilter(this);
    setAcceptDrops(true);

    subjectBox = new QLineEdit(this);
    subjectBox->setObjectName(QStringLiteral("subjectBox"));
    subjectBox->setAccessibleName(Latin(kAccessibleSubject));
    subjectBox->installEventFilter(this);

    copyButton = MakeButton(this, "copyButton");
    pasteButton = MakeButton(this, "pasteButton");
    encryptButton = MakeButton(this, "encryptButton");
    decryptButton = MakeButton(this, "decryptButton");
    quickWipeButton = MakeButton(this, "quickWipeButton");
    helpButton = MakeButton(this, "helpButton");

    statusText = new QLabel(Latin(kStatusNoKeysLoaded), this);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusText->setAlignment(Qt::AlignCenter);
    statusText->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("frame"));

    picturePanel = new PicturePanel(this);
    picturePanel->setObjectName(QStringLiteral("picturePanel"));
    picturePanel->SetTextAlignment(Qt::AlignVCenter);

    animation = new AnimatedPicture(this);
    animation->setObjectName(QStringLiteral("animation"));

    subjectLabel = new QLabel(Latin(kSubjectLabel), this);
    subjectLabel->setObjectName(QStringLiteral("subjectLabel"));
    subjectLabel->setAlignment(Qt::AlignCenter);
    subjectLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    subjectLabel->setBuddy(subjectBox);

    showKeysButton = MakeButton(this, "showKeysButton");
    showKeysButton->setEnabled(false);

    frame->lower();
    picturePanel->lower();

    // Static controls let the mouse through to the surface beneath, so moves
    // over them count as user timing and a right click there opens the
    // surface menu.
    for (QWidget* still : std::initializer_list<QWidget*>{statusText, frame, picturePanel, animation, subjectLabel})
        still->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Tab follows the eye: the buttons left to right, the subject, the text.
    QWidget* tabOrder[] = {copyButton,     pasteButton, encryptButton, decryptButton, quickWipeButton,
                           showKeysButton, helpButton,  subjectBox,    textBox};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Every change of either box is user timing, typed or not, and may
    // change which commands apply.
    connect(textBox, &QPlainTextEdit::textChanged, this, &MainDialog::RecordTick);
    connect(subjectBox, &QLineEdit::textChanged, this, &MainDialog::RecordTick);
    connect(textBox, &QPlainTextEdit::textChanged, this, &MainDialog::RefreshCommandStates);
    connect(&clipboard, &ClipboardText::Changed, this, &MainDialog::RefreshCommandStates);

    // The desktop's window menu cannot take items; the About item sits in the
    // context menu of the window's surface instead.
    surfaceMenu = new QMenu(this);
    surfaceMenu->addAction(Latin(kAboutMenuText), this, &MainDialog::OnAbout);
}

void MainDialog::BindCommands() {
    const Command commands[] = {
        {copyButton, ButtonSlot::Copy, kStripCopy, kTipCopy, kShortcutCopy, &MainDialog::OnCopy},
        {pasteButton, ButtonSlot::Paste, kStripPaste, kTipPaste, kShortcutPaste, &MainDialog::OnPaste},
        {encryptButton, ButtonSlot::Encrypt, kStripEncrypt, kTipEncrypt, kShortcutEncrypt, &MainDialog::OnEncrypt},
        {decryptButton, ButtonSlot::Decrypt, kStripDecrypt, kTipDecrypt, kShortcutDecrypt, &MainDialog::OnDecrypt},
        {quickWipeButton, ButtonSlot::QuickWipe, kStripQuickWipe, kTipQuickWipe, kShortcutQuickWipe,
         &MainDialog::OnQuickWipe},
        {showKeysButton, ButtonSlot::ShowKeys, kStripShowKeys, kTipShowKeys, kShortcutShowKeys,
         &MainDialog::OnShowKeys},
        {helpButton, ButtonSlot::Help, kStripHelp, kTipHelp, kShortcutHelp, &MainDialog::OnHelp},
    };
    for (const Command& command : commands) {
        CHoverButton* button = command.button;
        // A missing picture leaves its button blank; the window works without.
        (void)button->LoadBitmap(Latin(command.strip), true);
        const QKeySequence keys(Latin(command.keys));
        button->SetTooltipText(
            Latin(command.tip) + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')'),
            true);
        button->setAccessibleName(Latin(command.tip));
        connect(button, &QAbstractButton::clicked, this, command.run);
        // A shortcut presses the button, so it does what a click would: only
        // when the command applies now.
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, button] {
            RefreshCommandStates();
            if (button->isEnabled() && !m_busy) button->click();
        });
        m_shortcuts.emplace_back(button, keys);
    }
}

void MainDialog::OnInitDialog() {
    CreateControls();
    BindCommands();

    setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));

    // May take a while without a complete seed file: it polls the system. A
    // failure has been reported by the generator itself.
    (void)generator.InitGlobal();
    m_timer.start(kStartupTickMs, this);

    (void)picturePanel->LoadBitmap(Latin(kPanelPicture));
    if (animation->Load(Latin(kAnimationPicture))) {
        animation->SetBkColor(kAnimationBackground);
        animation->SetLoopLimit(kAnimationLoops);
        animation->Draw();
    }

    QFont font(Latin(kTextFontFamily));
    if (!QFontDatabase::hasFamily(Latin(kTextFontFamily))) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kTextFontPoints);
    textBox->setFont(font);
    subjectBox->setFont(font);

    setWindowTitle(Latin(kAppTitle));
    resize(DefaultClientSize(m_unit));
    LayOut(width(), height());
    FitFontToWidth(statusText, {Latin(kStatusNoKeysLoaded), Latin(kStatusKeysLoaded), Latin(kStatusNoKeysFound)});
    PlaceOnScreen();
    textBox->setFocus(Qt::OtherFocusReason);
}

CHoverButton* MainDialog::Button(ControlId id) const {
    switch (id) {
        case ControlId::Decrypt: return decryptButton;
        case ControlId::Paste: return pasteButton;
        case ControlId::Help: return helpButton;
        case ControlId::ShowKeys: return showKeysButton;
        case ControlId::Encrypt: return encryptButton;
        case ControlId::QuickWipe: return quickWipeButton;
        case ControlId::Copy: return copyButton;
        default: return nullptr;
    }
}

QWidget* MainDialog::Control(ControlId id) const {
    switch (id) {
        case ControlId::Text: return textBox;
        case ControlId::Panel: return picturePanel;
        case ControlId::Animation: return animation;
        case ControlId::Status: return statusText;
        case ControlId::Subject: return subjectBox;
        case ControlId::Frame: return frame;
        default: return Button(id);
    }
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
        const bool found = !privateKeyAddresses.empty() || !publicKeyAddresses.empty();
        statusText->setText(Latin(found ? kStatusKeysLoaded : kStatusNoKeysFound));
        statusText->setToolTip(Latin(kKeyFolderLabel) + QString::fromStdString(m_home.keyDir));
        // Enabled with no keys too: its dialog tells where key files go.
        showKeysButton->setEnabled(true);
        m_active = true;
    }
    RefreshCommandStates();
}

void MainDialog::DiscoverKeys() {
    if (m_home.keyDir.empty()) return;
    const KeyFolderLoad load = LoadKeyDirectory(keychain, m_home.keyDir, privateKeyAddresses, publicKeyAddresses);
    if (load.warnings.empty()) return;
    std::vector<std::string> lines;
    AddWarningLines(load, lines);
    ShowMessage(JoinedLines(lines));
}

void MainDialog::RefreshCommandStates() {
    const QTextDocument& document = *textBox->document();
    if (m_busy) {
        for (CHoverButton* button : {copyButton, pasteButton, encryptButton, decryptButton}) button->setEnabled(false);
        return;
    }
    copyButton->setEnabled(!document.isEmpty());
    if (m_active) pasteButton->setEnabled(clipboard.HasText());

    const QString lead = LeadingText(document, kBlockHintSpan);
    const QByteArray leadUtf8 = lead.toUtf8();  // the hint's dashes may be an editor's
    const bool holdsBlock = HoldsArmourHint({leadUtf8.constData(), static_cast<std::size_t>(leadUtf8.size())});
    const bool holdsKey =
        !holdsBlock && HoldsPublicKeyText({leadUtf8.constData(), static_cast<std::size_t>(leadUtf8.size())});
    decryptButton->setEnabled(!lead.isEmpty() && (holdsBlock || holdsKey));
    encryptButton->setEnabled(!lead.isEmpty() && !holdsBlock);
}

// ========================================================== window events ==

void MainDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut(event->size().width(), event->size().height());
}

void MainDialog::LayOut(int width, int height) {
    const WindowPlaces at =
        PlaceControls(QSize(width, height), m_unit, subjectLabel->sizeHint().width(), animation->size());
    picturePanel->setVisible(!at.panel.isEmpty());
    if (!at.panel.isEmpty()) picturePanel->setGeometry(at.panel);
    animation->move(at.animation);
    animation->setVisible(at.animationShown);
    frame->setGeometry(at.frame);
    const std::pair<CHoverButton*, ButtonSlot> row[] = {{copyButton, ButtonSlot::Copy},
                                                        {pasteButton, ButtonSlot::Paste},
                                                        {encryptButton, ButtonSlot::Encrypt},
                                                        {decryptButton, ButtonSlot::Decrypt},
                                                        {quickWipeButton, ButtonSlot::QuickWipe},
                                                        {showKeysButton, ButtonSlot::ShowKeys},
                                                        {helpButton, ButtonSlot::Help}};
    for (const auto& [button, slot] : row) button->setGeometry(at.buttons[static_cast<std::size_t>(slot)]);
    statusText->setGeometry(at.status);
    subjectLabel->setGeometry(at.subjectLabel);
    subjectBox->setGeometry(at.subject);
    textBox->setGeometry(at.text);
}

// The first time, the window gets its default size where that fits the
// screen's free area (the panels left out), shrunk to fit where it does not,
// and is centred there with its title bar on screen. Later runs get the size
// and place the window had when it was last closed.
void MainDialog::PlaceOnScreen() {
    const QByteArray saved = WindowSettings().value(Latin(kSettingsGeometry)).toByteArray();
    if (!saved.isEmpty() && restoreGeometry(saved)) return;
    const QScreen* shown = screen();
    if (shown == nullptr) return;
    const QRect free = shown->availableGeometry();
    const QSize room(free.width() - kGuessedFrameWidth, free.height() - kGuessedFrameHeight);
    resize(DefaultClientSize(m_unit).boundedTo(room).expandedTo(minimumSize()));
    const QPoint corner(free.x() + std::max(0, (free.width() - kGuessedFrameWidth - width()) / 2),
                        free.y() + std::max(0, (free.height() - kGuessedFrameHeight - height()) / 2));
    move(corner);
}

void MainDialog::SaveGeometry() { WindowSettings().setValue(Latin(kSettingsGeometry), saveGeometry()); }

void MainDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!IsOverInputControl(event->position().toPoint())) RecordTick();
    QDialog::mouseMoveEvent(event);
}

// The edit boxes and the buttons keep the mouse to themselves.
bool MainDialog::IsOverInputControl(const QPoint& pos) const {
    for (const QWidget* w = childAt(pos); w != nullptr && w != this; w = w->parentWidget()) {
        if (w == textBox || w == subjectBox || qobject_cast<const CHoverButton*>(w) != nullptr) return true;
    }
    return false;
}

void MainDialog::RecordTick() { m_ticks.push_back(GetTickCount()); }

void MainDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        m_active = isActiveWindow() && !isMinimized();
    QDialog::changeEvent(event);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textBox && event->type() == QEvent::FocusIn) m_active = true;
    // The boxes would keep some of the window's shortcuts for their own
    // editing keys (Ctrl+K deletes to the end of the line); the window's
    // commands come first.
    if ((watched == textBox || watched == subjectBox) && event->type() == QEvent::ShortcutOverride &&
        IsOwnShortcut(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    if (watched == textBox->viewport() && !m_busy &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        if (!DroppedKeyFiles(static_cast<QDropEvent*>(event)->mimeData()).empty()) {
            if (event->type() == QEvent::DragEnter)
                dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            else
                dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool MainDialog::IsOwnShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    return std::any_of(m_shortcuts.begin(), m_shortcuts.end(),
                       [&](const auto& bound) { return bound.second.matches(pressed) == QKeySequence::ExactMatch; });
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedKeyFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedKeyFiles(event->mimeData());
    // The keychain is the long work's while it runs.
    if (files.empty() || m_busy) return;
    event->acceptProposedAction();
    std::vector<std::string> written;
    for (const std::string& file : files) {
        std::string path = ImportKeyFile(this, file, m_home.keyDir);
        if (!path.empty()) written.push_back(std::move(path));
    }
    ReloadKeyFiles(written);
}

std::vector<std::string> MainDialog::DroppedKeyFiles(const QMimeData* data) const {
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls() || m_home.keyDir.empty()) return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(kPublicKeySuffix), Qt::CaseInsensitive))
            files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

void MainDialog::ReloadKeyFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> told;
    for (const std::string& path : paths)
        AddWarningLines(LoadNewKeyFile(keychain, path, privateKeyAddresses, publicKeyAddresses), told);
    if (!paths.empty() && m_discoveryStarted) {
        const bool found = !privateKeyAddresses.empty() || !publicKeyAddresses.empty();
        statusText->setText(Latin(found ? kStatusKeysLoaded : kStatusNoKeysFound));
    }
    RefreshCommandStates();
    if (!told.empty()) ShowMessage(JoinedLines(told));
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
        if (subjectBox->hasFocus()) textBox->setFocus(Qt::TabFocusReason);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MainDialog::HoldsText() const { return !textBox->document()->isEmpty() || !subjectBox->text().isEmpty(); }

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
    surfaceMenu->popup(event->globalPos());
    event->accept();
}

void MainDialog::OpenSurfaceMenuFor(QWidget* focus) {
    if (surfaceMenu->isVisible()) return;
    const QWidget* at = focus != nullptr ? focus : this;
    surfaceMenu->popup(at->mapToGlobal(at->rect().center()));
    surfaceMenu->setActiveAction(surfaceMenu->actions().value(0));
}

void MainDialog::done(int result) {
    if (m_busy) {
        // The work holds the keychain and the generator: it ends first.
        m_closePending = true;
        m_closeResult = result;
        if (m_work != nullptr) m_work->cancelled = true;
        return;
    }
    SaveGeometry();
    QDialog::done(result);
    SaveGeneratorState();
}

void MainDialog::SaveGeneratorState() {
    m_stateSaved = true;
    ReportSeedSave(generator.SaveState(), true);
}

void MainDialog::ReportSeedSave(const SeedSave& saved, bool inBox) {
    if (!saved.Failed() || m_seedSaveReported) return;
    m_seedSaveReported = true;
    std::string text = std::string(kMsgSeedNotSaved) + "\n" + generator.SeedFilePath();
    if (saved.error != 0) text += "\n" + saved.Reason();
    if (inBox) {
        ShowMessage(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

// ===================================================== clipboard commands ==

void MainDialog::OnPaste() {
    if (m_busy) return;
    std::optional<QString> text = clipboard.Read();
    if (!text) return;
    const std::uint64_t bytes = static_cast<std::uint64_t>(text->size());
    (void)PutText({*text}, bytes, static_cast<std::uint64_t>(text->count(QLatin1Char('\n'))), kMsgClipboardTooLarge);
    // A text the clipboard still shares holds no copy of our own to wipe
    // (wiping would copy it first); one cut at a zero character does.
    if (text->isDetached())
        WipeText(*text);
    else
        text->clear();
}

void MainDialog::OnCopy() {
    if (m_busy) return;
    QString text = PlainTextOf(*textBox);
    if (text.isEmpty()) return;
    // Text that is not an armoured block is a message in clear: keep it out
    // of clipboard histories.
    const QByteArray utf8 = text.toUtf8();
    const bool secret =
        !FindArmouredBlock(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))).found;
    clipboard.Write(text, secret);
    WipeText(text);
}

void MainDialog::OnQuickWipe() {
    if (m_busy) return;
    textBox->setPlainText(QString());
}

void MainDialog::OnShowKeys() {
    if (m_busy) return;
    KeyFolderWork work;
    work.keychain = &keychain;
    work.reload = [this](const std::vector<std::string>& paths, std::vector<std::string>& privateAddresses,
                         std::vector<std::string>& publicAddresses) {
        ReloadKeyFiles(paths);
        privateAddresses = privateKeyAddresses;
        publicAddresses = publicKeyAddresses;
    };
    LoadedKeysDialog::Show(this, privateKeyAddresses, publicKeyAddresses, m_home.keyDir, std::move(work));
    m_active = true;
}

// ======================================================== main commands ==

void MainDialog::ShowMessage(const std::string& text) { ShowMessageText(FromCoreText(text)); }

void MainDialog::ShowMessageText(const QString& text) {
    QMessageBox box(QMessageBox::Warning, Latin(kAppTitle), text, QMessageBox::Ok, this);
    box.exec();
}

bool MainDialog::PutText(const QStringList& pieces, std::uint64_t bytes, std::uint64_t lines,
                         const char* tooLargeMessage) {
    if (!FitsInTextBox(bytes, lines, AvailableMemory())) {
        ShowMessageText(Latin(tooLargeMessage));
        return false;
    }
    FillTextBox(this, Latin(kProgressFilling), *textBox, pieces);
    return true;
}

bool MainDialog::RunCommandWork(const char* label, std::uint64_t total,
                                const std::function<void(WorkProgress&)>& work) {
    WorkProgress progress;
    progress.total = total;
    m_busy = true;
    m_work = &progress;
    RefreshCommandStates();
    const bool readOnly = textBox->isReadOnly();
    textBox->setReadOnly(true);
    subjectBox->setReadOnly(true);
    const bool finished = RunOffThread(this, Latin(label), progress, [&] { work(progress); });
    textBox->setReadOnly(readOnly);
    subjectBox->setReadOnly(false);
    m_work = nullptr;
    m_busy = false;
    RefreshCommandStates();
    return finished && !m_closePending;
}

void MainDialog::OnEncrypt() {
    if (m_busy) return;
    QString text = PlainTextOf(*textBox);
    if (text.isEmpty()) {
        ShowMessage(kMsgEnterMessage);
        return;
    }
    EncryptRequest request;
    request.subject = TrimSubject(subjectBox->text().toUtf8().toStdString());
    // Refused before the recipients are chosen rather than after.
    if (request.subject.find_first_of("\r\n") != std::string::npos) {
        WipeText(text);
        ShowMessage(kMsgSubjectLineBreak);
        return;
    }
    if (publicKeyAddresses.empty()) {
        WipeText(text);
        ShowMessage(kMsgNoPublicKeys);
        return;
    }
    std::optional<std::vector<std::string>> chosen = RecipientDialog::Choose(this, publicKeyAddresses);
    if (!chosen || chosen->empty()) {
        WipeText(text);
        return;
    }
    request.addresses = std::move(*chosen);
    request.ticks = m_ticks;

    // The text is turned into the message's bytes, encrypted and the block
    // turned back into the box's text, all off the window's thread.
    StreamEncryptOutcome outcome;
    QString armour;
    const bool finished =
        RunCommandWork(kProgressEncrypting, static_cast<std::uint64_t>(text.size()), [&](WorkProgress& progress) {
            request.text = ToCoreText(text);
            progress.total = request.text.size();
            std::string block;
            const StreamEncryptRequest streamRequest{request.addresses, request.subject, request.ticks, GetTickCount()};
            outcome = EncryptStream(keychain, generator, streamRequest, ProgressReader(request.text, progress),
                                    [&block](std::string_view bytes) {
                                        block.append(bytes);
                                        return true;
                                    });
            if (outcome.ok) armour = FromCoreText(block);
            WipeText(request.text);
        });
    WipeText(text);
    WipeText(request.subject);
    if (m_closePending) {
        done(m_closeResult);
        return;
    }
    if (!finished) return;
    if (!outcome.ok) {
        if (!outcome.userMessage.empty()) ShowMessage(outcome.userMessage);
        return;
    }
    subjectBox->setText(QString());
    // The block of a text the box could hold: it fits as well.
    FillTextBox(this, Latin(kProgressFilling), *textBox, {armour});
    WipeText(armour);
    // The message has drawn its keys and stirred the generator: the next
    // run's seed takes both in now, not only when the window closes.
    if (!outcome.warnings.empty()) ShowMessage(JoinedLines(outcome.warnings));
    ReportSeedSave(generator.SaveState(), true);
}

bool MainDialog::OfferKeyImport(const std::string& pasted) {
    if (m_home.keyDir.empty() || FindArmouredBlock(pasted).found || !HoldsPublicKeyText(pasted)) return false;
    QMessageBox box(QMessageBox::Question, Latin(kAppTitle), Latin(kOfferKeyImport), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::Yes) {
        const std::string written = ImportKeyText(this, pasted, m_home.keyDir);
        if (!written.empty()) ReloadKeyFiles({written});
    }
    return true;
}

void MainDialog::OnDecrypt() {
    if (m_busy) return;
    QString text = PlainTextOf(*textBox);
    if (text.isEmpty()) return;
    // A public key's text (small) pressed Decrypt on is offered for import;
    // a long text is no key and is not copied here to find out.
    if (text.size() <= kKeyTextLookLimit) {
        std::string pasted = ToCoreText(text);
        const bool offered = OfferKeyImport(pasted);
        WipeText(pasted);
        if (offered) {
            WipeText(text);
            return;
        }
    }

    // The message text is gathered in the box's own form on the work's
    // thread, and the gathering stops as soon as it no longer fits the box.
    BoxTextCollector collected(AvailableMemory());
    StreamDecryptOutcome streamed;
    const bool finished =
        RunCommandWork(kProgressDecrypting, static_cast<std::uint64_t>(text.size()), [&](WorkProgress& progress) {
            std::string pasted = ToCoreText(text);
            progress.total = pasted.size();
            streamed = DecryptStream(keychain, generator, ProgressReader(pasted, progress), collected.Writer());
            WipeText(pasted);
        });
    WipeText(text);
    if (!finished) {
        SecureWipe(streamed.subject);
        if (m_closePending) done(m_closeResult);
        return;
    }
    if (streamed.fault == StreamFault::Write && collected.TooLarge()) {
        SecureWipe(streamed.subject);
        ShowMessageText(Latin(kMsgDecryptedTooLarge));
        return;
    }
    DecryptOutcome outcome = ToDecryptOutcome(std::move(streamed));
    QStringList pieces = collected.TakePieces();
    ShowDecrypted(outcome, pieces);
}

void MainDialog::ShowDecrypted(DecryptOutcome& outcome, QStringList& pieces) {
    if (!outcome.ok) {
        // Names in the engine's report come from the message: shown, never
        // obeyed.
        const std::string told = WithDetail(outcome.userMessage, outcome.detailText);
        if (!told.empty()) ShowMessageText(VisibleControls(FromCoreText(told), true));
        WipeText(outcome.subject);
        return;
    }
    if (outcome.hasSubject) subjectBox->setText(VisibleControls(FromCoreText(outcome.subject), false));
    WipeText(outcome.subject);
    std::uint64_t size = 0;
    for (const QString& piece : pieces) size += static_cast<std::uint64_t>(piece.size());
    // The collector held the text to the box's limit already.
    if (size > 0) FillTextBox(this, Latin(kProgressFilling), *textBox, pieces);
    for (QString& piece : pieces) WipeText(piece);
    if (outcome.cutAtNul) ShowMessageText(Latin(kMsgCutAtNul));
}

// ==================================================== help and about box ==

void MainDialog::OnAbout() {
    AboutDialog about(this);
    about.exec();
}

QString MainDialog::HelpPagePath() {
    const QString installed =
        QDir::cleanPath(QDir(QString::fromStdString(ExecutableDirectory())).filePath(Latin(kHelpInstalledPath)));
    if (!ExecutableDirectory().empty() && QFileInfo(installed).isFile()) return installed;

    if (!m_helpDir) {
        m_helpDir = std::make_unique<QTemporaryDir>();
        if (!m_helpDir->isValid()) {
            m_helpDir.reset();
            return {};
        }
    }
    const QString copy = m_helpDir->filePath(Latin(kHelpFileName));
    if (QFileInfo(copy).isFile()) return copy;
    QFile page(Latin(kHelpResource));
    if (!page.open(QIODevice::ReadOnly)) return {};
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(page.readAll()) < 0) return {};
    return copy;
}

void MainDialog::OnHelp() {
    const QString page = HelpPagePath();
    const auto open = m_openUrl ? m_openUrl : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (page.isEmpty() || !open(QUrl::fromLocalFile(page))) ShowHelpWindow();
}

// No browser opened the page: the program shows it itself.
void MainDialog::ShowHelpWindow() {
    if (m_helpWindow == nullptr) {
        auto* window = new QDialog(this, Qt::Window);
        window->setWindowTitle(Latin(kHelpWindowTitle));
        auto* browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("helpBrowser"));
        browser->setOpenExternalLinks(true);
        browser->setSource(QUrl(QStringLiteral("qrc") + Latin(kHelpResource)));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        window->resize(DefaultClientSize(m_unit) * 1.2);
        m_helpWindow = window;
    }
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

}  // namespace kalmo
