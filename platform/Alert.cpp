/*
 * Holds one process-wide alert handler behind a mutex. ShowAlert copies the handler under the lock
 * and calls the copy after the lock is released, so a handler may itself call SetAlertHandler or
 * ShowAlert. An exception from the copy or the handler sends the text to standard error instead.
 */
#include "platform/Alert.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace kalmo {
namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

AlertHandler& Handler() {
    static AlertHandler h;
    return h;
}

}  // namespace

AlertHandler SetAlertHandler(AlertHandler handler) {
    std::lock_guard lock(HandlerMutex());
    return std::exchange(Handler(), std::move(handler));
}

void ShowAlert(const std::string& text) noexcept {
    try {
        AlertHandler h;
        {
            std::lock_guard lock(HandlerMutex());
            h = Handler();
        }
        if (h) {
            h(text);
            return;
        }
    } catch (...) {
        // fall through to standard error
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace kalmo
