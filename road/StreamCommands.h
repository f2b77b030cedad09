// The two main commands on streams, for texts too long to hold in memory:
// the input is read and the output written in pieces, so a run keeps only a
// few chunks of text at a time however long the message.
//
// The bytes are those of the whole-text road (Commands.h) for the same text,
// subject, generator state and filler: the same cleartext, cut into the same
// 4096-byte chunks of the joined cleartext (the last one flagged final), the
// same armour layout; and on decrypt the same block rule (first
// "--Begin Kalmo ", the first LF after it, the first "--End Kalmo Mail--"
// after that), the same 4096-character chunks of the body and the same
// judgement of the engine's last status, with the same user texts.
//
// What a stream cannot do is take back what it has written: output goes to
// the writer as it is made, also when the run fails later (a damaged block
// near the end, a text cut short). The front end keeps such output from the
// user (a temporary file it renames on success only) or says that it failed.
// No exception leaves these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalmo {

class Keychain;
class CIsaac;

// Fills buf with 1..size bytes and sets got, or sets got to 0 at the end of
// the input. False on a read error. Short reads are fine.
using StreamReader = std::function<bool(char* buf, std::size_t size, std::size_t& got)>;
// Takes the next output bytes. False when they could not be written.
using StreamWriter = std::function<bool(std::string_view bytes)>;

// How much the road asks its reader for at a time, and gathers before it
// hands output to its writer.
inline constexpr std::size_t kStreamPieceSize = 64 * 1024;

// Why a run stopped when the cause lies outside the road: the front end names
// the stream (userMessage is empty then).
enum class StreamFault { None, Read, Write };

// ---------------------------------------------------------------- encrypt --

struct StreamEncryptRequest {
    std::vector<std::string> addresses;  // chosen recipients, in list order
    std::string subject;                 // trimmed here; must not hold CR or LF
    std::vector<std::uint32_t> ticks;    // recorded user timing, stirs the generator
    std::uint32_t fillerSeed = 0;        // MakeFiller's seed (the window passes the tick count)
    // Called once the message has drawn all it will from the generator and
    // stirred it, before any text is compressed: from then on the run leaves
    // the generator alone, so its state may be saved alongside the rest.
    std::function<void()> generatorDone = nullptr;
};

struct StreamEncryptOutcome {
    bool ok = false;
    StreamFault fault = StreamFault::None;
    std::string userMessage;  // as EncryptOutcome: the message box text, or empty for none
    std::string info;         // the engine's progress report
};

// EncryptText on a stream: the text is what the reader gives up to its end.
// Refuses as EncryptText does (an empty text, a subject line break, no public
// key, no addresses) before anything is written or drawn from `global`.
StreamEncryptOutcome EncryptStream(Keychain& keychain, CIsaac& global, const StreamEncryptRequest& request,
                                   const StreamReader& read, const StreamWriter& write);

// ---------------------------------------------------------------- decrypt --

struct StreamDecryptOutcome {
    bool ok = false;          // the body written is the whole message text
    bool foundBlock = false;  // the input holds a complete block
    bool hasSubject = false;  // the subject line is not empty
    StreamFault fault = StreamFault::None;
    std::string subject;      // the caller wipes it when done
    std::string userMessage;  // as DecryptOutcome
    std::string status;       // the last engine status, for diagnostics
    std::string info;         // the engine's report of the call that ended the run
};

// DecryptText on a stream: finds the first block while reading, decrypts its
// body and writes the message text (everything after the fourth LF of the
// cleartext) as it comes; the subject is handed back. Reading stops at the
// end line; text after it is never read. A run that fails may have written
// part of the text already.
StreamDecryptOutcome DecryptStream(Keychain& keychain, CIsaac& global, const StreamReader& read,
                                   const StreamWriter& write);

}  // namespace kalmo
