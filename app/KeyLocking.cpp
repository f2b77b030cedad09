/*
 * Settings accessors for key locking, plus IdleLock, which compares its clock's time with the last
 * use; SetClock, SetMinutes and Touch each restart that count.
 */
#include "app/KeyLocking.h"

#include <utility>

#include "app/AppTexts.h"
#include "app/WindowPlace.h"

namespace kalmo {

bool AskKeysAtStart() { return ProgramFlag(kSettingsAskKeysAtStart, true); }
void SetAskKeysAtStart(bool ask) { SetProgramSetting(kSettingsAskKeysAtStart, ask); }

int LockAfterMinutes() { return ProgramWholeNumber(kSettingsLockAfterMinutes, kLockAfterMaxMinutes, 0); }
void SetLockAfterMinutes(int minutes) { SetProgramSetting(kSettingsLockAfterMinutes, minutes); }

IdleLock::IdleLock(Clock given) {
    SetClock(std::move(given));
}

void IdleLock::SetClock(Clock given) {
    // An empty clock falls back to steady_clock.
    clock = given ? std::move(given) : Clock([] { return std::chrono::steady_clock::now(); });
    lastUse = clock();
}

void IdleLock::SetMinutes(int given) {
    // Out-of-range minutes turn the lock off.
    minutes = given < 0 || given > kLockAfterMaxMinutes ? 0 : given;
    lastUse = clock();
}

void IdleLock::Touch() { lastUse = clock(); }

// E.g. with 5 minutes and last use at time t, Due is true from t plus 5 minutes.
bool IdleLock::Due() const { return minutes > 0 && clock() - lastUse >= std::chrono::minutes(minutes); }

}  // namespace kalmo
