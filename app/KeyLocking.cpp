#include "app/KeyLocking.h"

#include <QSettings>
#include <QString>

#include <utility>

#include "app/AppTexts.h"
#include "app/WindowPlace.h"

namespace kalmo {

bool AskKeysAtStart() {
    const QVariant value = ProgramSettings().value(QString::fromLatin1(kSettingsAskKeysAtStart));
    // Only a clear "false" turns the prompts at start off.
    return !value.isValid() || value.toString().compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

void SetAskKeysAtStart(bool ask) {
    QSettings settings = ProgramSettings();
    settings.setValue(QString::fromLatin1(kSettingsAskKeysAtStart), ask);
}

int LockAfterMinutes() {
    bool whole = false;
    const int minutes = ProgramSettings().value(QString::fromLatin1(kSettingsLockAfterMinutes)).toInt(&whole);
    if (!whole || minutes < 0 || minutes > kLockAfterMaxMinutes) return 0;
    return minutes;
}

void SetLockAfterMinutes(int minutes) {
    QSettings settings = ProgramSettings();
    settings.setValue(QString::fromLatin1(kSettingsLockAfterMinutes), minutes);
}

IdleLock::IdleLock(Clock given) {
    SetClock(std::move(given));
}

void IdleLock::SetClock(Clock given) {
    clock = given ? std::move(given) : Clock([] { return std::chrono::steady_clock::now(); });
    lastUse = clock();
}

void IdleLock::SetMinutes(int given) {
    minutes = given < 0 || given > kLockAfterMaxMinutes ? 0 : given;
    lastUse = clock();
}

void IdleLock::Touch() { lastUse = clock(); }

bool IdleLock::Due() const { return minutes > 0 && clock() - lastUse >= std::chrono::minutes(minutes); }

}  // namespace kalmo
