// What the commands tell the user: a value the commands decide with
// (RoadMessage, and RoadDetail for what a failed decrypt adds: one more line
// on what in the pasted text went wrong, shown after the message), and the
// table that turns each into the exact text the window shows in a message
// box (the texts below, or the engine's report of a message's recipients).
// kalmo words its own lines where it differs (cli/CliTexts.h) and takes the
// rest from here, so that both say the same in one voice.
//
// Nothing here throws but the allocation of a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "keys/PublicKey.h"
#include "random/CIsaac.h"

namespace kalmo {

// ---- texts the user sees; front ends compare and show them as they are ----
inline constexpr const char* kMsgEnterMessage = "Please enter a message to encrypt";
inline constexpr const char* kMsgNoPublicKeys = "No public keys are available for encryption";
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
// Then the recipient (and its domain key), ": " and what is wrong with the key.
inline constexpr const char* kMsgRecipientKeyUnfit =
    "Nothing was encrypted: this recipient's key cannot carry a message: ";
// Shown beside a message made, the same way.
inline constexpr const char* kMsgWeakRecipientKey =
    "Keys under 2048 bits can be broken; this message was encrypted to one all the same: ";
// A reader takes a head line of at most kMaxHeadLineBytes (Cleartext.h).
inline constexpr const char* kMsgSubjectTooLong = "The subject must not be longer than 8192 bytes";
// Then the number of recipients (keys) the message would have carried: their
// entries would pass kMaxPreambleBytes (Commands.h).
inline constexpr const char* kMsgTooManyRecipients =
    "Nothing was encrypted: the keys of this many recipients would make the head of the message larger than "
    "a reader takes (11 MiB); send it to fewer at a time. Recipients: ";
// Then why (one of the kGenerator... texts below): without a generator it can
// vouch for, the message key could be guessed.
inline constexpr const char* kMsgGeneratorUnusable =
    "Nothing was encrypted: the random generator cannot make a message key: ";
inline constexpr const char* kGeneratorNeverSeeded = "it was never seeded";
inline constexpr const char* kGeneratorNoEntropy =
    "the system gave no fresh randomness, and too little system data to seed it from";
inline constexpr const char* kGeneratorSeedingFailed = "seeding it failed";
inline constexpr const char* kGeneratorDrawFailed = "drawing from it failed";
// Signing: the signer's private key made no signature, or the text read for
// the signature's digest was not the text read for the message.
inline constexpr const char* kMsgSigningFailed = "Nothing was encrypted: your key could not sign the message";
inline constexpr const char* kMsgTextChangedWhileSigning =
    "Nothing was encrypted: the text changed while it was read, so the signature would not match it";
// A decrypt stops at a head line past kMaxHeadLineBytes: no writer makes
// one, and a crafted one would otherwise be held whole.
inline constexpr const char* kMsgSubjectLineTooLong =
    "The message's subject line is longer than 8192 bytes, too long to be real: the message was not decrypted.";
inline constexpr const char* kMsgHeadLineTooLong =
    "A line at the head of the message is longer than 8192 bytes, too long to be real: the message was not "
    "decrypted.";
// Beside a whole text: the block held more than the message (text or another
// block's lines before its end line, bytes after the compressed stream).
inline constexpr const char* kMsgTextAfterEnd =
    "The block holds text after the end of the message; the block was altered.";

// A block pasted in parts that cannot be joined. printf formats: the missing
// part's number and the count of parts; the missing parts ("2 and 3",
// "2, 4 to 7 and 9") and the count.
inline constexpr const char* kMsgPartMissing = "Part %zu of %zu is missing: paste every part of the message.";
inline constexpr const char* kMsgPartsMissing = "Parts %s of %zu are missing: paste every part of the message.";
// The part's number and the count of parts.
inline constexpr const char* kMsgPartPastedTwice =
    "Part %zu of %zu was pasted twice with different texts: paste each part once, as it was sent.";
// The part's number, the count it names, the count the first part found names.
inline constexpr const char* kMsgPartCountsDiffer =
    "Part %zu says the message has %zu parts, but another part says %zu: paste the parts of one message only.";
inline constexpr const char* kMsgPartsTooLarge =
    "The pasted parts are longer than 32 MiB, more than a message in parts can be: the message was not "
    "decrypted.";
// Splitting a block: the smallest part size (kMinPartChars), the largest
// number of parts (kMaxParts) and the size asked for.
inline constexpr const char* kMsgPartTooSmall =
    "No parts were made: parts must be at least %zu characters long, to hold their begin and end lines.";
inline constexpr const char* kMsgTooManyParts =
    "No parts were made: the message would need more than %zu parts of %zu characters; choose longer parts.";

// A recipient's key as the encrypt command judged it, for what the user is
// told of it.
struct RecipientKeyFacts {
    std::string recipient;                  // as chosen
    std::string keyAddress;                 // the key's address when another's key serves the recipient (a domain key)
    int bits = 0;                           // the key's size, when that is what is wrong with it
    RsaKeyFault fault = RsaKeyFault::None;  // what else is wrong with it
};

enum class RoadMessage {
    None,                  // nothing to tell: the command succeeded, or just ends
    EnterMessage,          // kMsgEnterMessage
    SubjectLineBreak,      // kMsgSubjectLineBreak
    NoPublicKeys,          // kMsgNoPublicKeys
    ErrorInitializing,     // kMsgErrorInitializing
    EncryptionError,       // kMsgEncryptionError
    DecryptionError,       // kMsgDecryptionError
    PrivateKeyNotLoaded,   // kMsgPrivateKeyNotLoaded
    RecipientReport,       // the engine's report: to whom the message was encrypted (no key of ours)
    RecipientKeyUnusable,  // kMsgRecipientKeyUnusable, then the recipient named
    SubjectTooLong,        // kMsgSubjectTooLong
    TooManyRecipients,     // kMsgTooManyRecipients, then their number
    GeneratorUnusable,     // kMsgGeneratorUnusable, then why
    SubjectLineTooLong,    // kMsgSubjectLineTooLong
    HeadLineTooLong,       // kMsgHeadLineTooLong
    RecipientKeyUnfit,     // kMsgRecipientKeyUnfit, then the recipient and the reason
    SigningFailed,            // kMsgSigningFailed
    TextChangedWhileSigning,  // kMsgTextChangedWhileSigning
    PartsMissing,             // kMsgPartMissing or kMsgPartsMissing, with the numbers
    PartPastedTwice,          // kMsgPartPastedTwice, with the part
    PartCountsDiffer,         // kMsgPartCountsDiffer, with the part and the counts
    PartsTooLarge,            // kMsgPartsTooLarge
};

// The text for message: empty for None, engineReport for RecipientReport;
// for RecipientKeyUnusable, RecipientKeyUnfit, TooManyRecipients and GeneratorUnusable,
// engineReport is what follows the text (the recipient, the number, why);
// for the part messages that name numbers, engineReport is the whole text
// (DecryptMessageText makes it).
std::string RoadMessageText(RoadMessage message, std::string_view engineReport);

struct DecryptOutcome;
// The text for what a decrypt run tells, with what it names: the engine's
// report, the parts not found.
std::string DecryptMessageText(const DecryptOutcome& outcome);

enum class SplitFault;
// Why a block could not be cut into parts of maxChars characters; empty for
// SplitFault::None.
std::string SplitFaultText(SplitFault fault, std::size_t maxChars);

struct EncryptOutcome;
// The text for what an encrypt run tells, with what it names.
std::string EncryptMessageText(const EncryptOutcome& outcome);
// Each weak key of a block made, a line each.
std::vector<std::string> WeakKeyTexts(const EncryptOutcome& outcome);

// Why a generator hands out no words, for kMsgGeneratorUnusable; empty for
// a seeded one.
const char* GeneratorStateText(GeneratorState state);

// ---- what a failed decrypt adds, one line after the message (if any) ----
inline constexpr const char* kDetailEndLineMissing =
    "The end line \"--End Kalmo Mail--\" is missing: the block was cut short.";
// printf format: the line number, counted from 1 in the text as pasted.
inline constexpr const char* kDetailForeignLine =
    "Line %zu of the text holds characters that cannot be part of a block.";
inline constexpr const char* kDetailCutShort = "The block is shorter than the message it holds: part of it is missing.";
// printf formats: the line number, counted as for kDetailForeignLine.
inline constexpr const char* kDetailEndLineBroken =
    "Line %zu: the end line was broken over two lines or more; put \"--End Kalmo Mail--\" back on one line.";
inline constexpr const char* kDetailHeadLost =
    "Line %zu: the start of the block was changed or a line of it is missing, so the message's head cannot be "
    "read.";
inline constexpr const char* kDetailChanged =
    "The block was changed between its begin and end lines: a line is missing, or text in it was altered.";

// Why a decrypt failed, where the text shows it: something the reader can
// mend in what was pasted.
enum class RoadDetail {
    None,            // nothing more to tell
    EndLineMissing,  // kDetailEndLineMissing: a begin line, but the text ends before an end line
    ForeignLine,     // kDetailForeignLine: characters outside Base64 remain after cleaning
    CutShort,        // kDetailCutShort: the Base64 text stops inside a group of four
    EndLineBroken,   // kDetailEndLineBroken: no end line, but its start on the line named
    HeadLost,        // kDetailHeadLost: the message's head could not be read (no entry in it)
    Changed,         // kDetailChanged: Base64 throughout, but the message breaks off
};

// The text for detail (one line, no line break): empty for None; line fills
// in the number of the kinds that name one.
std::string RoadDetailText(RoadDetail detail, std::size_t line);

// The message and its detail as one text, a line each: what a message box
// shows. Empty when both are.
std::string WithDetail(std::string_view message, std::string_view detail);

}  // namespace kalmo
