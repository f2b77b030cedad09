// The main window's part in unlocking and locking private keys: the prompt
// the keychain calls, the keys kept locked after start, Lock keys and the
// idle lock.
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>

#include "app/MainDialog.h"
#include "dialogs/PassphraseDialog.h"
#include "keys/KeyFileDirectory.h"

namespace kalmo {

namespace {

const char* ReasonText(MainDialog::AskReason why) {
    switch (why) {
        case MainDialog::AskReason::Start: return kAskAtStartLine;
        case MainDialog::AskReason::Message: return kAskForMessageLine;
        case MainDialog::AskReason::Unlock: return kAskToUnlockLine;
        case MainDialog::AskReason::Sign: return kAskToSignLine;
    }
    return kAskToUnlockLine;
}

}  // namespace

std::optional<std::string> MainDialog::AskPassphrase(const std::string& keyText, bool retry) {
    // Long work runs off the window's thread and never asks: the window
    // finds the locked keys a message names, asks for them here, and runs
    // the work again.
    if (QThread::currentThread() != thread()) return std::nullopt;
    const QScopedValueRollback<int> asking(m_asking, m_asking + 1);
    std::optional<std::string> answer = PassphraseDialog::Ask(this, keyText, retry, ReasonText(m_askReason));
    m_idle.Touch();
    return answer;
}

void MainDialog::SyncPrivateAddresses() {
    m_privateKeyAddresses.clear();
    for (const KeyRecord& record : m_keychain.Records())
        if (record.isPrivate) m_privateKeyAddresses.push_back(record.address);
}

bool MainDialog::UnlockKeys(const std::vector<std::string>& addresses, AskReason why) {
    if (m_commands.Busy() || m_asking > 0) return false;
    const QScopedValueRollback<AskReason> reason(m_askReason, why);
    m_keychain.AskAgain();
    // A key unlocked already does not count: the first one still locked
    // that unlocks now ends the asking.
    const bool unlocked = std::any_of(addresses.begin(), addresses.end(), [this](const std::string& address) {
        return m_keychain.FindPrivateKey(address) == nullptr && m_keychain.UnlockPrivateKey(address) != nullptr;
    });
    (void)m_keychain.TakeNamedLocked();
    SyncPrivateAddresses();
    if (m_keychain.HoldsUnlockedPrivateKey()) m_keysLocked = false;
    ShowKeysStatus();
    m_idle.Touch();
    return unlocked;
}

void MainDialog::OnLockKeys() {
    if (m_commands.Busy() || m_asking > 0 || !m_discoveryStarted) return;
    (void)m_keychain.LockPrivateKeys();
    SyncPrivateAddresses();
    m_keysLocked = true;
    m_clipboardNote = false;
    ShowKeysStatus();
}

void MainDialog::LockWhenIdle() {
    if (m_idle.Due() && m_keychain.HoldsUnlockedPrivateKey()) OnLockKeys();
}

}  // namespace kalmo
