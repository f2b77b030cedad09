// When private keys are unlocked and when they are locked again: two
// settings of the program's settings file (WindowPlace.h) and the idle
// clock that locks them after a time without use, the way password
// managers do it.
//
// "keys/askAtStart": true (the default) asks every private key's passphrase
// when the key folder is loaded; false keeps them locked until a message
// names one or the user unlocks it in Loaded Keys. A key whose prompt was
// cancelled stays locked either way, never lost.
//
// "keys/lockAfterMinutes": the unlocked keys are locked again after this
// many minutes without use of the window; 0 (the default) never. Anything
// that is not a whole number from 0 to kLockAfterMaxMinutes counts as 0.
#pragma once

#include <chrono>
#include <functional>

namespace kalmo {

inline constexpr int kLockAfterMaxMinutes = 24 * 60;

bool AskKeysAtStart();
void SetAskKeysAtStart(bool ask);
int LockAfterMinutes();
void SetLockAfterMinutes(int minutes);

// Tells when the window has gone unused for the set time. The clock is
// steady_clock's unless a test hands its own in.
class IdleLock {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit IdleLock(Clock clock = {});

    void SetClock(Clock given);
    // 0 turns the lock off. The time without use counts from now.
    void SetMinutes(int minutes);
    int Minutes() const noexcept { return minutes; }
    // The window was used now.
    void Touch();
    // True once the set time has passed since the last use (never when off).
    bool Due() const;

private:
    Clock clock;
    int minutes = 0;
    std::chrono::steady_clock::time_point lastUse;
};

}  // namespace kalmo
