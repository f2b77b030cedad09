// Texts of the desktop window: captions, status texts, tooltips and menu
// items. Tests and the help page name them as they stand here, odd spellings
// included. The commands' message-box texts live with the commands
// (road/RoadMessages.h).
#pragma once

namespace kalmo {

inline constexpr const char* kAppTitle = "KalmoClipBoard";

// The status text beside the buttons: the first until discovery ends, then
// one of the two results.
inline constexpr const char* kStatusNoKeysLoaded = "No keys loaded";
inline constexpr const char* kStatusKeysLoaded = "Keys loaded";
inline constexpr const char* kStatusNoKeysFound = "No keys found";
inline constexpr const char* kStatusKeysLocked = "Keys locked";
// After Copy put plaintext on the clipboard ("%1": the seconds), and once
// it has been cleared from there.
inline constexpr const char* kStatusClipboardClears = "Clipboard clears in %1 s";
inline constexpr const char* kStatusClipboardCleared = "Clipboard cleared";
// After Encrypt: the block is in the text box, and on the clipboard too when
// the settings say so.
inline constexpr const char* kStatusBlockReady = "Ready: Ctrl+Shift+C copies";
inline constexpr const char* kStatusBlockCopied = "Block copied";
// A block in parts: Copy takes one part at a time, in order.
inline constexpr const char* kStatusPartsReady = "Ctrl+Shift+C copies part 1";
inline constexpr const char* kStatusPartCopied = "Part %1 of %2 copied";
// The line under the subject after Encrypt: the block's length in
// characters as the box holds it (and the clipboard takes it), or its parts.
inline constexpr const char* kLineBlockLength = "Block of %1 characters%2";
inline constexpr const char* kLineParts =
    "%1 parts of at most %2 characters%3: Copy takes one at a time, in order";
inline constexpr const char* kLineCompact = ", compact";
inline constexpr const char* kLineFillerTip =
    "A random filler hides your text's length: the block's length tells it only to within 511 bytes";
// After Reply: the answer's recipients are ticked when Encrypt asks.
inline constexpr const char* kStatusReplying = "Answer, then Encrypt";
// Asked before encrypting to the user's own keys only.
inline constexpr const char* kMsgOnlySelf = "Only you will be able to read this.\nEncrypt it all the same?";
// Asked before closing a window whose typed text was neither encrypted nor
// copied; nothing of it is kept.
inline constexpr const char* kMsgDiscardDraft =
    "The text in the window has been neither encrypted nor copied.\nDiscard it and close the window?";
// The surface menu's choices, remembered.
inline constexpr const char* kMenuCopyAfterEncrypt = "&Copy the block at once after Encrypt";
inline constexpr const char* kMenuQuoteInReply = "&Quote the message in a reply";
// Encrypt with a key to sign with whose passphrase was not given.
inline constexpr const char* kMsgSignerLocked =
    "Nothing was encrypted: your key to sign with stayed locked. Choose \"Don't sign\" to send without a signature.";
// Decrypt pressed on a public key file text rather than a message.
inline constexpr const char* kOfferKeyImport =
    "The text holds a public key, not an encrypted message.\nImport the key into the key folder?";

// Shown once per window when the seed file cannot be written, followed by
// the file's path and the system's reason, each on a line of its own.
inline constexpr const char* kMsgSeedNotSaved = "The random seed file could not be written:";
// Shown once, at the start, when the generator could not be seeded; then
// why (road/RoadMessages.h, GeneratorStateText). Encrypt is refused until a
// later start seeds it.
inline constexpr const char* kMsgGeneratorNotSeeded =
    "The random generator could not be seeded, so this window will not encrypt: ";

// A second start, on standard error, when the running window uses another
// key folder or seed folder.
inline constexpr const char* kMsgRunningWithOtherFolders =
    "kalmoclipboard: the program is already running with another key folder; "
    "close its window first to start it with this one.\n";

inline constexpr const char* kSubjectLabel = "Subject :";
inline constexpr const char* kAnimationText = "Animation";

inline constexpr const char* kTipHelp = "Help me";
inline constexpr const char* kTipQuickWipe = "Quick wipe";
inline constexpr const char* kTipDecrypt = "Decrypt text";
inline constexpr const char* kTipEncrypt = "Encrypt text";
inline constexpr const char* kTipPaste = "Paste text from clipboard";
inline constexpr const char* kTipCopy = "Copy text to clipboard";
inline constexpr const char* kTipShowKeys = "Show keys";
inline constexpr const char* kTipReply = "Reply to the message";

// Each tooltip above is followed by its shortcut: "Help me (F1)".
inline constexpr const char* kShortcutHelp = "F1";
inline constexpr const char* kShortcutQuickWipe = "Ctrl+Shift+Del";
inline constexpr const char* kShortcutDecrypt = "Ctrl+D";
inline constexpr const char* kShortcutEncrypt = "Ctrl+E";
inline constexpr const char* kShortcutPaste = "Ctrl+Shift+V";
inline constexpr const char* kShortcutCopy = "Ctrl+Shift+C";
inline constexpr const char* kShortcutShowKeys = "Ctrl+K";
inline constexpr const char* kShortcutReply = "Ctrl+R";
// Locks every unlocked private key; a window shortcut of its own, with no
// button on the strip (Loaded Keys has the button).
inline constexpr const char* kShortcutLockKeys = "Ctrl+L";

// Names the screen reader gives the two boxes (the buttons go by their
// tooltips).
inline constexpr const char* kAccessibleSubject = "Subject";
inline constexpr const char* kAccessibleText = "Message text";

// Long work: the progress dialog's texts.
inline constexpr const char* kProgressEncrypting = "Encrypting...";
inline constexpr const char* kProgressDecrypting = "Decrypting...";
inline constexpr const char* kProgressFilling = "Putting the text into the window...";
inline constexpr const char* kProgressCancel = "Cancel";

// Texts the window will not take into its text box (app/BoxText.h has the
// limit).
inline constexpr const char* kMsgDecryptedTooLarge =
    "The decrypted text is too large for this window (more than 64 MiB, or more than the free memory can hold). "
    "The text box keeps what it held.\n"
    "Save the block to a file and decrypt it on the command line:\n"
    "kalmo decrypt -i message.txt -o text.txt";
inline constexpr const char* kMsgClipboardTooLarge =
    "The clipboard text is too large for this window (more than 64 MiB, or more than the free memory can hold). "
    "The text box keeps what it held.\n"
    "Save it to a file and use the command line: kalmo encrypt or kalmo decrypt, with -i and -o.";
// The message held NUL bytes, which a text cannot carry: the engine cut the
// text at them. What came through is shown all the same.
inline constexpr const char* kMsgCutAtNul =
    "The decrypted text held NUL bytes and was cut at them: parts of it are missing. "
    "The text box shows what came through.";

// The start at login (TrayMenu.h): the entry's path and the system's reason
// follow.
inline constexpr const char* kMsgAutostartNotWritten =
    "The entry that starts the program at login could not be written:";
inline constexpr const char* kMsgAutostartNotRemoved =
    "The entry that starts the program at login could not be removed:";

// The help page in a window of the program's own, when no browser opens.
inline constexpr const char* kHelpWindowTitle = "KalmoClipBoard Help";

// Where the window remembers its size and place: a settings file in the
// user's configuration directory ($XDG_CONFIG_HOME/kalmoclipboard/).
inline constexpr const char* kSettingsOrganization = "kalmoclipboard";
inline constexpr const char* kSettingsApplication = "kalmoclipboard";
inline constexpr const char* kSettingsGeometry = "window/geometry";
// Seconds until copied plaintext is cleared from the clipboard; 0 for never.
inline constexpr const char* kSettingsClipboardClearSeconds = "clipboard/clearSeconds";
// Whether the private keys' passphrases are asked at start (KeyLocking.h),
// and the minutes without use after which unlocked keys are locked again.
inline constexpr const char* kSettingsAskKeysAtStart = "keys/askAtStart";
inline constexpr const char* kSettingsLockAfterMinutes = "keys/lockAfterMinutes";
// Whether closing the window keeps the program in the tray (TrayMenu.h),
// and whether it starts at login (Autostart.h). Both off by default.
inline constexpr const char* kSettingsKeepInTray = "window/keepInTray";
inline constexpr const char* kSettingsStartAtLogin = "window/startAtLogin";
// Writing: whether the user's own key is ticked as a copy for oneself (on by
// default), which own key that is when there are several, the recent
// recipients (latest first), whether Encrypt copies the block at once, and
// whether Reply quotes the message (both off by default).
inline constexpr const char* kSettingsCopyToSelf = "compose/copyToSelf";
inline constexpr const char* kSettingsSelfAddress = "compose/self";
inline constexpr const char* kSettingsRecentRecipients = "compose/recent";
inline constexpr const char* kSettingsCopyAfterEncrypt = "compose/copyAfterEncrypt";
inline constexpr const char* kSettingsQuoteInReply = "compose/quoteInReply";
// The key messages were last signed with, or kNoSigner for "Don't sign".
inline constexpr const char* kSettingsSigner = "compose/signer";
// The block's shape chosen last in the recipient dialog.
inline constexpr const char* kSettingsCompact = "compose/compact";
inline constexpr const char* kSettingsSplit = "compose/split";
inline constexpr const char* kSettingsPartChars = "compose/partChars";
inline constexpr const char* kNoSigner = "-";

// The tray menu (UTF-8).
inline constexpr const char* kTrayDecryptClipboard = "Decrypt clipboard";
inline constexpr const char* kTrayEncryptClipboard = "Encrypt clipboard\u2026";
inline constexpr const char* kTrayShowWindow = "Show window";
inline constexpr const char* kTrayLockKeys = "Lock keys";
inline constexpr const char* kTrayQuit = "Quit";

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
