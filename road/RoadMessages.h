// What the commands tell the user: a value the road decides with, and the one
// table that turns it into the exact text a front end shows in a message box
// (the texts below, or the engine's report of a message's recipients). A
// failed decrypt may add a detail: one more line on what in the pasted text
// went wrong, shown after the message.
//
// The texts are compared and shown by the front ends as they are, so their
// wording is part of the interface. Nothing here throws but RoadMessageText's
// allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmo {

// ---- texts the user sees; front ends compare and show them as they are ----
inline constexpr const char* kMsgEnterMessage = "Please enter a message to encrypt";
inline constexpr const char* kMsgNoPublicKeys = "No public keys are available for encryption";
inline constexpr const char* kMsgUnableToInitialize = "Unable to initialize ZuvirUriv";
inline constexpr const char* kMsgErrorInitializing = "Error initializing ZuvirUriv";
inline constexpr const char* kMsgEncryptionError = "The encryption process has encountered an error";
inline constexpr const char* kMsgDecryptionError = "Decryption Error";
inline constexpr const char* kMsgPrivateKeyNotLoaded = "Private key for this message not loaded";
// A subject is one line of the cleartext; a line break in it would move the
// rest of the subject into the message text on the receiving side.
inline constexpr const char* kMsgSubjectLineBreak = "The subject must not contain a line break";
// Then the recipient, its key's address when that is a domain key, and the
// key's size. The engine would pass such a key over, and its owner could
// not read the message.
inline constexpr const char* kMsgRecipientKeyUnusable =
    "Nothing was encrypted: this recipient's key is too small to carry a message: ";
// Shown beside a message made, the same way.
inline constexpr const char* kMsgWeakRecipientKey =
    "Keys under 2048 bits can be broken; this message was encrypted to one all the same: ";

enum class RoadMessage {
    None,                  // nothing to tell: the command succeeded, or just ends
    EnterMessage,          // kMsgEnterMessage
    SubjectLineBreak,      // kMsgSubjectLineBreak
    NoPublicKeys,          // kMsgNoPublicKeys
    UnableToInitialize,    // kMsgUnableToInitialize
    ErrorInitializing,     // kMsgErrorInitializing
    EncryptionError,       // kMsgEncryptionError
    DecryptionError,       // kMsgDecryptionError
    PrivateKeyNotLoaded,   // kMsgPrivateKeyNotLoaded
    RecipientReport,       // the engine's report: to whom the message was encrypted (no key of ours)
    RecipientKeyUnusable,  // kMsgRecipientKeyUnusable, then the recipient named
};

// The text for message: empty for None, engineReport for RecipientReport;
// for RecipientKeyUnusable, engineReport is the recipient named.
std::string RoadMessageText(RoadMessage message, std::string_view engineReport);

// ---- what a failed decrypt adds, one line after the message (if any) ----
inline constexpr const char* kDetailEndLineMissing =
    "The end line \"--End Kalmo Mail--\" is missing: the block was cut short.";
// printf format: the line number, counted from 1 in the text as pasted.
inline constexpr const char* kDetailForeignLine =
    "Line %zu of the text holds characters that cannot be part of a block.";
inline constexpr const char* kDetailCutShort = "The block is shorter than the message it holds: part of it is missing.";

// Why a decrypt failed, where the text shows it: something the reader can
// mend in what was pasted.
enum class RoadDetail {
    None,            // nothing more to tell
    EndLineMissing,  // kDetailEndLineMissing: a begin line, but the text ends before an end line
    ForeignLine,     // kDetailForeignLine: characters outside Base64 remain after cleaning
    CutShort,        // kDetailCutShort: the Base64 text stops inside a group of four
};

// The text for detail (one line, no line break): empty for None; line fills
// in ForeignLine's number.
std::string RoadDetailText(RoadDetail detail, std::size_t line);

// The message and its detail as one text, a line each: what a message box
// shows. Empty when both are.
std::string WithDetail(std::string_view message, std::string_view detail);

// Sets an outcome's message and its userMessage together.
template <typename Outcome>
void Tell(Outcome& outcome, RoadMessage message, std::string_view engineReport = {}) {
    outcome.message = message;
    outcome.userMessage = RoadMessageText(message, engineReport);
}

// Sets an outcome's detail, its line and its detailText together.
template <typename Outcome>
void TellDetail(Outcome& outcome, RoadDetail detail, std::size_t line = 0) {
    outcome.detail = detail;
    outcome.detailLine = line;
    outcome.detailText = RoadDetailText(detail, line);
}

}  // namespace kalmo
