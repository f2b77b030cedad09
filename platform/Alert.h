// Alerts: the core's one way to tell the user about an internal failure
// ("Sigterm in: CIsaac::GetRandom()", "Unable to access key file").
//
// The core never shows anything itself. The window installs a handler that
// raises a message box; without one, the text goes to standard error.
#pragma once

#include <functional>
#include <string>

namespace kalmo {

using AlertHandler = std::function<void(const std::string& text)>;

// Installs the handler for every later ShowAlert; an empty handler restores
// the default (standard error). Returns the handler that was installed.
AlertHandler SetAlertHandler(AlertHandler handler);

// Hands the text to the installed handler. Never throws.
void ShowAlert(const std::string& text) noexcept;

}  // namespace kalmo
