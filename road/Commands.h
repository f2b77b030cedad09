// The two main commands without a window: encrypt a text and a subject to a
// list of addresses, and decrypt the first armoured block of a pasted text.
// The desktop window and the `kalmo` command line both run these; the window
// keeps the dialogs (recipients, passphrases) and the edit boxes to itself.
//
// Texts are bytes, passed through unchanged: the window hands over UTF-8 with
// CR LF line breaks, the command line whatever the files hold.
//
// Nothing here shows anything. An outcome that is not ok carries in
// userMessage the exact text the front end puts in a message box, or an empty
// userMessage when the user is told nothing (the command just ends and the
// edit boxes keep what they held). No exception leaves these functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "armour/ArmouredBlock.h"

namespace kalmo {

class Keychain;
class CIsaac;
class MessageParser;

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

// The pieces of text the road cuts a message into (cleartext bytes when
// encrypting, armour characters when decrypting).
inline constexpr std::size_t kRoadChunkSize = 4096;

// ---------------------------------------------------------------- encrypt --

struct EncryptRequest {
    std::vector<std::string> addresses;  // chosen recipients, in list order
    std::string subject;                 // trimmed here; must not hold CR or LF
    std::string text;                    // the message text, must not be empty
    std::vector<std::uint32_t> ticks;    // recorded user timing, stirs the generator
};

struct EncryptOutcome {
    bool ok = false;
    std::string armour;       // the whole block, begin line to end line (when ok)
    std::string userMessage;  // when !ok: the message box text, or empty for none
    std::string info;         // the engine's progress report ("\r\nEncrypted to ...")
};

// Steps from the chosen recipients to the armoured block. Checks the text (not
// empty), the subject (one line) and the keychain (holds a public key), then
// starts the message, stirs `global` with the ticks (after the message's keys
// are drawn), builds the cleartext (filler line, the two content lines, the
// trimmed subject, the text) and encrypts it in 4096-byte chunks.
// With no addresses the outcome is !ok with an empty userMessage.
EncryptOutcome EncryptText(Keychain& keychain, CIsaac& global, const EncryptRequest& request);

// The same road from a ready cleartext, given as head followed by text (so
// that a long text need not be copied behind its head): start, stir, encrypt
// in 4096-byte chunks of the joined cleartext, wrap. EncryptText uses it; it
// is public so that the exact chunk borders can be reached with a cleartext
// of known length.
EncryptOutcome EncryptCleartext(Keychain& keychain, CIsaac& global,
                                const std::vector<std::string>& addresses,
                                std::string_view head, std::string_view text,
                                const std::vector<std::uint32_t>& ticks);

// The cleartext layout: filler line, LF, the tokenised content type, LF, the
// tokenised transfer encoding, LF, subject (trimmed), LF, text. The filler must
// be 0..511 bytes with neither 0x00 nor 0x0A.
std::string BuildCleartext(std::string_view filler, std::string_view subject, std::string_view text);

// A filler of 0..511 bytes from 0x01..0xFF except 0x0A, drawn from a simple
// generator seeded with seed. The bytes carry no meaning.
std::string MakeFiller(std::uint32_t seed);

// Removes blanks, tabs, CR, LF, vertical tabs and form feeds at both ends.
std::string TrimSubject(std::string_view subject);

// ---------------------------------------------------------------- decrypt --

struct DecryptOutcome {
    bool ok = false;          // subject and body below are the message's
    bool foundBlock = false;  // the pasted text holds a complete block
    bool hasSubject = false;  // the subject line is not empty (else leave the box alone)
    std::string subject;
    std::string body;         // empty body: leave the armoured text in the box
    std::string userMessage;  // when !ok: the message box text, or empty for none
    std::string status;       // the last engine status, for diagnostics
    std::string info;         // the engine's report of the call that ended the run
};

// Finds the first block in `pasted`, decrypts its body in chunks of 4096
// characters with the private keys of the keychain, and splits the cleartext
// into subject and body. userMessage, when !ok:
//   engine "KalmoCipher: No Key"             -> the engine's report (info)
//   engine "KalmoCipher: decompression error" -> "Decryption Error"
//   engine exception in Decrypt()            -> "Private key for this message not loaded"
//   the message cannot be started            -> "Error initializing ZuvirUriv"
//   no block, empty text, other failures     -> empty (nothing shown)
// `global` is handed to the engine as the commands always do; decrypting
// draws nothing from it and does not stir it.
DecryptOutcome DecryptText(Keychain& keychain, CIsaac& global, std::string_view pasted);

// ------------------------- rules the streaming road (StreamCommands.h) shares --

// The refusal EncryptText gives before a message is started, in its order: an
// empty text, a (trimmed) subject holding CR or LF, a keychain without public
// keys. Empty when the message may go on.
std::string EncryptRefusal(const Keychain& keychain, bool textEmpty, std::string_view trimmedSubject);

// Starts one message on a fresh parser, as both encrypt roads do: the engine
// gets the global generator and the keychain, the recipients in list order
// and parallel compression for long texts; once the message's keys are drawn
// the generator is stirred with the ticks. False when no message was started,
// with the user's text in userMessage (empty for no addresses: nothing to
// say). info takes the engine's report.
bool StartEncryptMessage(MessageParser& parser, Keychain& keychain, CIsaac& global,
                         const std::vector<std::string>& addresses, const std::vector<std::uint32_t>& ticks,
                         std::string& info, std::string& userMessage);

// Starts reading one message on a fresh parser, as both decrypt roads do:
// the engine gets the global generator and the keychain, and inflates long
// messages on a second thread. False when it could not start, with the
// engine's status and the user's text.
bool StartDecryptMessage(MessageParser& parser, Keychain& keychain, CIsaac& global, std::string& status,
                         std::string& userMessage);

// True when a decrypt run stops after a Descramble call that left status: the
// three engine texts the user is told about, and the parser's own failures
// (a chunk the parser lost would leave a hole in the text).
bool EndsDecryptRun(const std::string& status);

// What the user is told after the last Descramble call of a complete block,
// as DecryptText tells it (empty for nothing). complete is set when that
// call vouches for a whole text ("Ok", possibly with a note such as
// " No data"); the layout of the text is still to be checked.
std::string DecryptVerdict(const std::string& status, const std::string& info, bool& complete);

}  // namespace kalmo
