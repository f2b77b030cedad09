#include "app/MainDialog.h"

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
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <utility>

#include "app/AboutDialog.h"
#include "app/AppTexts.h"
#include "app/EditText.h"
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
#include "widgets/DialogUnits.h"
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

// The template's box was sized for a small 8-point dialog font; the desktop's
// UI font is usually wider, so the status box gets the largest size, down to
// 7 points, at which every status text fits inside its frame.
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

// Template sizes in pixels that the layout grows from.
constexpr int kTextBoxWidth = 390;
constexpr int kTextBoxHeight = 315;
constexpr int kFrameHeight = 54;
constexpr int kSubjectWidth = 321;
constexpr int kSubjectHeight = 24;
constexpr int kPanelWidth = 108;
constexpr int kPanelHeight = 421;
constexpr int kStatusX = 425;
constexpr int kStatusY = 23;

// The hover buttons' strips are 144 x 36: one frame is the button.
constexpr int kButtonSize = 36;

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

// Shows the wait cursor while a command works; every way out of the command
// takes it away again. Taken away early before a message box, so that the box
// does not show a busy pointer.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { End(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void End() {
        if (shown) QApplication::restoreOverrideCursor();
        shown = false;
    }

private:
    bool shown = true;
};

CHoverButton* MakeButton(QWidget* parent, const char* name, int x, int y) {
    auto* button = new CHoverButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(QRect(DluRect(x, y, 0, 0).topLeft(), QSize(kButtonSize, kButtonSize)));
    return button;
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

    keychain.SetPassphrasePrompt([this](const std::string& keyText) { return PassphraseDialog::Ask(this, keyText); });

    OnInitDialog();
}

MainDialog::~MainDialog() {
    m_timer.stop();
    if (animation != nullptr) animation->Stop();
    if (!m_stateSaved) ReportSeedSave(generator.SaveState(), false);
    SetAlertHandler(std::move(m_previousAlertHandler));
}

void MainDialog::CreateControls() {
    setWindowTitle(Latin(kAppTitle));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(DluSize(359, 273).expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
    setMouseTracking(true);

    // Created in tab order; the decorative controls are lowered beneath the
    // rest below, so the animation lies on the panel and the buttons in the
    // frame.
    textBox = new QPlainTextEdit(this);
    textBox->setObjectName(QStringLiteral("textBox"));
    textBox->setGeometry(DluRect(90, 72, 260, 194));
    textBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBox->setTabChangesFocus(true);
    textBox->installEventFilter(this);
    // A key file dropped on the text box is imported, not pasted as its name.
    textBox->viewport()->installEventFilter(this);
    setAcceptDrops(true);

    subjectBox = new QLineEdit(this);
    subjectBox->setObjectName(QStringLiteral("subjectBox"));
    subjectBox->setGeometry(DluRect(136, 49, 214, 15));

    copyButton = MakeButton(this, "copyButton", 98, 11);
    pasteButton = MakeButton(this, "pasteButton", 124, 11);
    encryptButton = MakeButton(this, "encryptButton", 150, 11);
    decryptButton = MakeButton(this, "decryptButton", 176, 11);
    quickWipeButton = MakeButton(this, "quickWipeButton", 202, 11);
    helpButton = MakeButton(this, "helpButton", 254, 11);

    statusText = new QLabel(Latin(kStatusNoKeysLoaded), this);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusText->setGeometry(DluRect(283, 14, 58, 16));
    statusText->setAlignment(Qt::AlignCenter);
    statusText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FitFontToWidth(statusText, {Latin(kStatusNoKeysLoaded), Latin(kStatusKeysLoaded), Latin(kStatusNoKeysFound)});

    frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(DluRect(90, 3, 260, 33));

    picturePanel = new PicturePanel(this);
    picturePanel->setObjectName(QStringLiteral("picturePanel"));
    picturePanel->setGeometry(DluRect(7, 7, 72, 259));
    picturePanel->SetTextAlignment(Qt::AlignVCenter);

    animation = new AnimatedPicture(this);
    animation->setObjectName(QStringLiteral("animation"));
    animation->setGeometry(DluRect(13, 21, 60, 55));

    subjectLabel = new QLabel(Latin(kSubjectLabel), this);
    subjectLabel->setObjectName(QStringLiteral("subjectLabel"));
    subjectLabel->setGeometry(DluRect(90, 49, 35, 14));
    subjectLabel->setAlignment(Qt::AlignCenter);
    subjectLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    showKeysButton = MakeButton(this, "showKeysButton", 228, 11);
    showKeysButton->setEnabled(false);

    frame->lower();
    picturePanel->lower();

    // Static controls let the mouse through to the surface beneath, so moves
    // over them count as user timing and a right click there opens the
    // surface menu.
    for (QWidget* still : std::initializer_list<QWidget*>{statusText, frame, picturePanel, animation, subjectLabel})
        still->setAttribute(Qt::WA_TransparentForMouseEvents);

    QWidget* tabOrder[] = {textBox,       subjectBox,      copyButton, pasteButton,   encryptButton,
                           decryptButton, quickWipeButton, helpButton, showKeysButton};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(pasteButton, &QAbstractButton::clicked, this, &MainDialog::OnPaste);
    connect(quickWipeButton, &QAbstractButton::clicked, this, &MainDialog::OnQuickWipe);
    connect(copyButton, &QAbstractButton::clicked, this, &MainDialog::OnCopy);
    connect(encryptButton, &QAbstractButton::clicked, this, &MainDialog::OnEncrypt);
    connect(decryptButton, &QAbstractButton::clicked, this, &MainDialog::OnDecrypt);
    connect(helpButton, &QAbstractButton::clicked, this, &MainDialog::OnHelp);
    connect(showKeysButton, &QAbstractButton::clicked, this, &MainDialog::OnShowKeys);
    // Every change of either box is user timing, typed or not.
    connect(textBox, &QPlainTextEdit::textChanged, this, &MainDialog::RecordTick);
    connect(subjectBox, &QLineEdit::textChanged, this, &MainDialog::RecordTick);

    // The desktop's window menu cannot take items; the About item sits in the
    // context menu of the window's surface instead.
    surfaceMenu = new QMenu(this);
    surfaceMenu->addAction(Latin(kAboutMenuText), this, &MainDialog::OnAbout);
}

void MainDialog::OnInitDialog() {
    CreateControls();

    setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));

    // A missing picture leaves its button blank; the window works without.
    const std::pair<CHoverButton*, const char*> strips[] = {
        {helpButton, kStripHelp},        {quickWipeButton, kStripQuickWipe}, {decryptButton, kStripDecrypt},
        {encryptButton, kStripEncrypt},  {pasteButton, kStripPaste},         {copyButton, kStripCopy},
        {showKeysButton, kStripShowKeys}};
    for (const auto& [button, path] : strips) {
        if (!button->LoadBitmap(Latin(path), true)) button->resize(kButtonSize, kButtonSize);
    }
    const std::pair<CHoverButton*, const char*> tips[] = {
        {helpButton, kTipHelp},        {quickWipeButton, kTipQuickWipe}, {decryptButton, kTipDecrypt},
        {encryptButton, kTipEncrypt},  {pasteButton, kTipPaste},         {copyButton, kTipCopy},
        {showKeysButton, kTipShowKeys}};
    for (const auto& [button, tip] : tips) button->SetTooltipText(Latin(tip), true);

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
    if (m_referenceWidth == 0) m_referenceWidth = event->size().width();
    if (m_referenceHeight == 0) m_referenceHeight = event->size().height();
    LayOut(event->size().width(), event->size().height());
}

void MainDialog::LayOut(int width, int height) {
    const int dw = width - m_referenceWidth;
    const int dh = height - m_referenceHeight;
    textBox->resize(kTextBoxWidth + dw, kTextBoxHeight + dh);
    frame->resize(kTextBoxWidth + dw, kFrameHeight);
    subjectBox->resize(kSubjectWidth + dw, kSubjectHeight);
    picturePanel->resize(kPanelWidth, kPanelHeight + dh);
    statusText->move(kStatusX + dw, kStatusY);
}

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
    if (watched == textBox->viewport() && (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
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

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedKeyFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedKeyFiles(event->mimeData());
    if (files.empty()) return;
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
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (subjectBox->hasFocus()) textBox->setFocus(Qt::TabFocusReason);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    if (IsOverInputControl(event->pos())) {
        QDialog::contextMenuEvent(event);
        return;
    }
    surfaceMenu->popup(event->globalPos());
    event->accept();
}

void MainDialog::done(int result) {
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
    std::optional<QString> text = clipboard.Read();
    if (!text) return;
    textBox->setPlainText(*text);
    WipeText(*text);
}

void MainDialog::OnCopy() {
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

void MainDialog::OnQuickWipe() { textBox->setPlainText(QString()); }

void MainDialog::OnShowKeys() {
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

void MainDialog::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, Latin(kAppTitle), FromCoreText(text), QMessageBox::Ok, this);
    box.exec();
}

void MainDialog::OnEncrypt() {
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
    WaitCursor wait;
    if (!chosen || chosen->empty()) {
        WipeText(text);
        return;
    }
    request.addresses = std::move(*chosen);
    request.text = ToCoreText(text);
    WipeText(text);
    request.ticks = m_ticks;

    EncryptOutcome outcome = EncryptText(keychain, generator, request);
    WipeText(request.text);
    WipeText(request.subject);
    if (!outcome.ok) {
        wait.End();
        if (!outcome.userMessage.empty()) ShowMessage(outcome.userMessage);
        return;
    }
    subjectBox->setText(QString());
    textBox->setPlainText(FromCoreText(outcome.armour));
    // The message has drawn its keys and stirred the generator: the next
    // run's seed takes both in now, not only when the window closes.
    wait.End();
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
    WaitCursor wait;
    QString text = PlainTextOf(*textBox);
    if (text.isEmpty()) return;
    std::string pasted = ToCoreText(text);
    WipeText(text);
    if (OfferKeyImport(pasted)) return;

    DecryptOutcome outcome = DecryptText(keychain, generator, pasted);
    if (!outcome.ok) {
        wait.End();
        const std::string told = WithDetail(outcome.userMessage, outcome.detailText);
        if (!told.empty()) ShowMessage(told);
        return;
    }
    if (outcome.hasSubject) subjectBox->setText(FromCoreText(outcome.subject));
    if (!outcome.body.empty()) textBox->setPlainText(FromCoreText(outcome.body));
    WipeText(outcome.subject);
    WipeText(outcome.body);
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
    if (!page.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

}  // namespace kalmo
