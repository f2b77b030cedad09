// What the main-window tests share: a program directory of their own (key
// files and a seed file beside a pretend executable), a responder that
// answers every modal dialog the window opens the way a user would, and
// waiting with a deadline.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AboutDialog.h"
#include "app/AppTexts.h"
#include "app/MainDialog.h"
#include "dialogs/LoadedKeysDialog.h"
#include "dialogs/PassphraseDialog.h"
#include "dialogs/RecipientDialog.h"
#include "support/TestPaths.h"

namespace kalmo::test {

// Runs events until cond() holds or timeoutMs passes.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline void RunEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// A directory that stands in for the program's own: it starts with a
// complete seed file, so that the window seeds its generator without a
// slow poll.
class ProgramDir {
public:
    ProgramDir() { WriteSeedFile(); }

    std::string Path() const { return dir.path().toStdString() + "/"; }
    std::string SeedFile() const { return Path() + kSeedFileName; }

    // Copies a committed key file ("alice@example.com#.privrsa") here, under
    // another name when one is given, readable by its owner only, as keygen
    // writes a private key (a checkout leaves the files open to all).
    void AddKey(const std::string& name, const std::string& as = {}) const {
        const std::string to = Path() + (as.empty() ? name : as);
        std::filesystem::copy_file(KeyDir() + name, to);
        std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    void WriteSeedFile() const {
        std::string text;
        for (unsigned i = 0; i < 256; ++i) text += std::to_string(1000003u * (i + 1)) + "\r\n";
        WriteFile(SeedFile(), text);
    }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    static std::string ReadFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll().toStdString();
    }

private:
    QTemporaryDir dir;
};

// Answers the window's modal dialogs while it lives, and writes down what
// it saw, one entry per dialog:
//   "passphrase:<address>"  (answered from `passphrases`, else cancelled)
//   "recipients:<candidates, comma-separated>"
//   "message:<text>"
//   "question:<text>"  (answered Yes, or No when questionsNo)
//   "discard:<text>"   (the question before an unsent text is lost:
//                       Discard, or Cancel when keepDraft)
//   "keys:<private>|<public>"
//   "about:<version line>"
class ModalResponder {
public:
    std::map<std::string, std::string> passphrases;  // address -> passphrase
    std::vector<std::string> recipients;             // chosen in the recipient dialog
    bool cancelRecipients = false;
    // Leaves the recipient dialog's ticks as the window set them.
    bool keepTicks = false;
    std::function<void(RecipientDialog*)> whileRecipientsOpen;  // runs inside each recipient dialog first
    bool questionsNo = false;
    bool keepDraft = false;
    std::function<void()> whilePassphraseOpen;  // runs inside each passphrase dialog
    std::function<void(LoadedKeysDialog*)> whileKeysOpen;  // runs inside each Loaded Keys dialog
    std::vector<std::string> log;
    // Each message box's and question's text format, in the order shown.
    std::vector<Qt::TextFormat> formats;
    // The key folder the last Loaded Keys dialog named (its line's tooltip),
    // and the line as shown.
    std::string keyFolder, keyFolderLine;

    ModalResponder() {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] { Poll(); });
        poll.start();
    }
    ~ModalResponder() {
        poll.stop();
        while (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
            QApplication::processEvents();
        }
    }

    // The messages shown, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& entry : log)
            if (entry.rfind("message:", 0) == 0) out.push_back(entry.substr(8));
        return out;
    }

private:
    void Poll() {
        if (busy) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        busy = true;
        Answer(modal);
        busy = false;
    }

    static std::string Joined(const QStringList& items) { return items.join(QLatin1Char(',')).toStdString(); }

    void Answer(QWidget* modal) {
        if (auto* dialog = qobject_cast<PassphraseDialog*>(modal)) {
            const QString keyText = dialog->findChild<QTextEdit*>(QStringLiteral("keyField"))->toPlainText();
            const qsizetype open = keyText.lastIndexOf(QLatin1Char('<'));
            const std::string address = keyText.mid(open + 1, keyText.size() - open - 2).toStdString();
            log.push_back("passphrase:" + address);
            if (whilePassphraseOpen) whilePassphraseOpen();
            const auto it = passphrases.find(address);
            if (it == passphrases.end()) {
                dialog->reject();
            } else {
                dialog->findChild<QLineEdit*>(QStringLiteral("maskedField"))
                    ->setText(QString::fromStdString(it->second));
                dialog->accept();
            }
        } else if (auto* dialog = qobject_cast<RecipientDialog*>(modal)) {
            // Exactly the wanted recipients are ticked, the copy for oneself
            // included only when wanted; one that cannot be ticked cancels.
            QStringList candidates;
            bool missing = false;
            if (whileRecipientsOpen) whileRecipientsOpen(dialog);
            for (const std::string& address : dialog->ShownAddresses()) {
                candidates << QString::fromStdString(address);
                if (!keepTicks) dialog->SetTicked(address, false);
            }
            for (const auto& wanted : recipients) {
                dialog->SetTicked(wanted, true);
                const std::vector<std::string> ticked = dialog->TickedAddresses();
                if (std::find(ticked.begin(), ticked.end(), wanted) == ticked.end()) missing = true;
            }
            log.push_back("recipients:" + Joined(candidates));
            if (cancelRecipients || missing)
                dialog->reject();
            else
                dialog->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A question is answered Yes; the question before closing a
            // window with an unsent text, Discard.
            if (QAbstractButton* discard = box->button(QMessageBox::Discard)) {
                log.push_back("discard:" + box->text().toStdString());
                (keepDraft ? box->button(QMessageBox::Cancel) : discard)->click();
                return;
            }
            // A question is answered Yes.
            const bool question = box->button(QMessageBox::Yes) != nullptr;
            log.push_back((question ? "question:" : "message:") + box->text().toStdString());
            formats.push_back(box->textFormat());
            box->button(!question ? QMessageBox::Ok : questionsNo ? QMessageBox::No : QMessageBox::Yes)->click();
        } else if (auto* dialog = qobject_cast<LoadedKeysDialog*>(modal)) {
            QStringList lists;
            for (auto* tree : dialog->findChildren<QTreeWidget*>()) {
                QStringList rows;
                for (int i = 0; i < tree->topLevelItemCount(); ++i) rows << tree->topLevelItem(i)->text(0);
                lists << rows.join(QLatin1Char(','));
            }
            log.push_back("keys:" + lists.join(QLatin1Char('|')).toStdString());
            if (auto* line = dialog->findChild<QLabel*>(QStringLiteral("keyFolder"))) {
                keyFolder = line->toolTip().toStdString();
                keyFolderLine = line->text().toStdString();
            }
            if (whileKeysOpen) whileKeysOpen(dialog);
            dialog->reject();
        } else if (auto* dialog = qobject_cast<AboutDialog*>(modal)) {
            log.push_back("about:" + dialog->findChild<QLabel*>(QStringLiteral("version"))->text().toStdString());
            dialog->accept();
        } else if (qobject_cast<QProgressDialog*>(modal) != nullptr) {
            // Long work shows its progress; it is no question to answer.
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            log.push_back("unexpected dialog");
            dialog->reject();
        } else {
            modal->close();
        }
    }

    QTimer poll;
    bool busy = false;
};

// Forgets the size and place an earlier window of the run left behind, so
// that the next one starts at its first placement.
inline void ForgetWindowPlace() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsOrganization),
                       QString::fromLatin1(kSettingsApplication));
    settings.remove(QString::fromLatin1(kSettingsGeometry));
}

// Delivers ticks until key discovery has run (the first tick only re-arms
// the timer), instead of waiting the second the timer would take.
inline void RunDiscovery(MainDialog& window) {
    for (int i = 0; i < 2 && !window.DiscoveryStarted(); ++i) window.OnTimer();
}

}  // namespace kalmo::test
