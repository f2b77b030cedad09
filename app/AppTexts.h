// Texts of the desktop window: captions, status texts, tooltips and menu
// items. Tests and the help page name them as they stand here, odd spellings
// included. The commands' message-box texts live with the commands
// (road/Commands.h).
#pragma once

namespace kalmo {

inline constexpr const char* kAppTitle = "KalmoClipBoard";

// The status text beside the buttons: the first until discovery ends, then
// one of the two results.
inline constexpr const char* kStatusNoKeysLoaded = "No keys loaded";
inline constexpr const char* kStatusKeysLoaded = "Keys loaded";
inline constexpr const char* kStatusNoKeysFound = "No keys found";
// Decrypt pressed on a public key file text rather than a message.
inline constexpr const char* kOfferKeyImport =
    "The text holds a public key, not an encrypted message.\nImport the key into the key folder?";

// Shown once per window when the seed file cannot be written, followed by
// the file's path and the system's reason, each on a line of its own.
inline constexpr const char* kMsgSeedNotSaved = "The random seed file could not be written:";

inline constexpr const char* kSubjectLabel = "Subject :";
inline constexpr const char* kAnimationText = "Animation";

inline constexpr const char* kTipHelp = "Help me";
inline constexpr const char* kTipQuickWipe = "Quick wipe";
inline constexpr const char* kTipDecrypt = "Decrypt text";
inline constexpr const char* kTipEncrypt = "Encrypt text";
inline constexpr const char* kTipPaste = "Paste text from clipboard";
inline constexpr const char* kTipCopy = "Copy text to clipboard";
inline constexpr const char* kTipShowKeys = "Show keys";

inline constexpr const char* kAboutMenuText = "&About KalmoClipBoard...";
inline constexpr const char* kAboutCaption = "About KalmoClipBoard";
inline constexpr const char* kAboutVersion = "KalmoClipBoard Version 1.1";
inline constexpr const char* kAboutSecondLine = "Encrypted text for any channel";

// The text font of both edit boxes; the system's fixed-width font at the same
// size stands in where the family is not installed.
inline constexpr const char* kTextFontFamily = "Lucida Console";
inline constexpr int kTextFontPoints = 9;

// The help page: compiled in, and installed beside the program's share data.
inline constexpr const char* kHelpResource = ":/kalmo/help.html";
inline constexpr const char* kHelpInstalledPath = "../share/kalmoclipboard/help.html";
inline constexpr const char* kHelpFileName = "help.html";

}  // namespace kalmo
