// The two main commands on streams: the input is read and the output written
// in pieces, so a run keeps only a few chunks of text at a time however long
// the message. The whole-text commands (Commands.h) are thin wrappers over
// these, so both give the same bytes and outcomes.
//
// Encrypting cuts the joined cleartext (Cleartext.h) into 4096-byte chunks,
// the last one flagged final, and writes one armoured block. Decrypting finds
// the first block while reading (the first begin marker, the line end after
// it, the first end line after that; ArmouredBlock.h), cleans its body's
// lines of what mail and chat add to them (LineCleaner.h), hands the cleaned
// body to the engine in 4096-character chunks and judges the engine's last
// status.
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

#include "armour/ParserStatus.h"
#include "cipher/CipherStatus.h"
#include "keys/Keychain.h"
#include "road/RoadMessages.h"

namespace kalmo {

class CIsaac;

// Fills buf with 1..size bytes and sets got, or sets got to 0 at the end of
// the input. False on a read error. Short reads are fine.
using StreamReader = std::function<bool(char* buf, std::size_t size, std::size_t& got)>;
// Takes the next output bytes. False when they could not be written (or are
// not wanted): the run stops there with StreamFault::Write. A decrypting run
// stops at once, the engine making no more text, so a caller can cap what it
// takes.
using StreamWriter = std::function<bool(std::string_view bytes)>;

// The pieces of text the road cuts a message into (cleartext bytes when
// encrypting, armour characters when decrypting).
inline constexpr std::size_t kRoadChunkSize = 4096;

// How much the road asks its reader for at a time, and gathers before it
// hands output to its writer.
inline constexpr std::size_t kStreamPieceSize = 64 * 1024;

// The largest preamble a message is made with (about 40,000 recipients with
// 2048-bit keys): every reader takes it whole, however mail wraps its lines.
inline constexpr std::size_t kMaxPreambleBytes = std::size_t{11} << 20;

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
    RoadMessage message = RoadMessage::None;  // what the user is told, as a value
    std::string userMessage;                  // its text: the message box text, or empty for none
    std::string info;                         // the engine's progress report
    // Shown beside the block made: each recipient whose key is weak.
    std::vector<std::string> warnings;
};

// Steps from the chosen recipients to the armoured block; the text is what
// the reader gives up to its end. Checks the text (not empty), the subject
// (one line, at most kMaxHeadLineBytes), the keychain (holds a public key)
// and the recipients' keys (each can carry a message; weak ones are warned
// of; recipients served by one key count once), then starts the message,
// stirs `global` with the ticks (after the message's keys are drawn), builds
// the cleartext (MakeFiller(fillerSeed), the two content lines, the trimmed
// subject, the text) and encrypts it. Refusals, and no addresses (!ok with
// RoadMessage::None), come before anything is written or drawn from `global`;
// so do a preamble larger than a reader takes (TooManyRecipients) and a
// generator that is not seeded (GeneratorUnusable, with why). A draw that
// fails refuses the message too: nothing made from it is written.
StreamEncryptOutcome EncryptStream(Keychain& keychain, CIsaac& global, const StreamEncryptRequest& request,
                                   const StreamReader& read, const StreamWriter& write);

// The same road from a ready cleartext: head (its start, as BuildCleartext
// lays it out) followed by everything read gives. Nothing is refused before
// the message starts but what the start itself refuses (the preamble's size,
// the generator); an empty cleartext gives RoadMessage::EncryptionError.
// EncryptStream and EncryptCleartext run on it.
StreamEncryptOutcome EncryptCleartextStream(Keychain& keychain, CIsaac& global,
                                            const std::vector<std::string>& addresses, std::string_view head,
                                            const std::vector<std::uint32_t>& ticks, const StreamReader& read,
                                            const StreamWriter& write,
                                            const std::function<void()>& generatorDone = nullptr);

// ---------------------------------------------------------------- decrypt --

struct StreamDecryptOutcome {
    bool ok = false;          // the body written is the whole message text
    bool foundBlock = false;  // the input holds a complete block
    bool hasSubject = false;  // the subject line is not empty
    StreamFault fault = StreamFault::None;
    RoadMessage message = RoadMessage::None;       // what the user is told, as a value
    std::string subject;                           // the caller wipes it when done
    std::string userMessage;                       // its text: the message box text, or empty for none
    std::string status;                            // the last engine status, for diagnostics
    ParserStatus parserStatus = ParserStatus::Ok;  // the same, typed: the parser's own outcome,
    CipherStatus engineStatus = CipherStatus::Ok;  // or the engine's when parserStatus is Engine
    // The decrypted text held NUL bytes: by the format's rule each inflated
    // piece was cut at its first one, so the text given is shorter than sent.
    bool cutAtNul = false;
    // With ok: the block held more than the message (kMsgTextAfterEnd). The
    // text is whole; the block around it was altered.
    bool textAfterEnd = false;
    std::string info;  // the engine's report of the message's preamble entries
    // With ok: the addresses the message was encrypted to, as its entries
    // name them (a domain key's "@domain" among them), each once.
    std::vector<std::string> recipients;
    // The private keys here that entries of the message named and that
    // stayed locked when asked for (Keychain::UnlockPrivateKey), in order.
    std::vector<LockedKey> lockedKeys;
    // When !ok: what in the pasted text went wrong, where it shows (a block
    // cut short, characters that cannot be Base64 and their line), as a
    // value, the line it names, and its text: one more line for the user,
    // after userMessage (empty for none).
    RoadDetail detail = RoadDetail::None;
    std::size_t detailLine = 0;
    std::string detailText;
};

// Finds the first block while reading, decrypts its body with the private
// keys of the keychain (a locked one is asked for when an entry names it,
// before any of the body is read) and writes the message text (everything after the
// fourth LF of the cleartext) as it comes, in pieces of at most about
// 2 * kStreamPieceSize; the subject is handed back. However much text a
// block holds, the run holds a few MiB at most.
// Reading stops at the end line; text after it is never read. A run that
// fails may have written part of the text already. The user is told, when
// !ok:
//   a head line over kMaxHeadLineBytes       -> kMsgSubjectLineTooLong or
//                                               kMsgHeadLineTooLong (reading
//                                               stops there, nothing written)
//   engine "KalmoCipher: No Key"             -> the engine's report of every
//                                               entry (info), however the
//                                               input was cut
//   engine "KalmoCipher: decompression error" -> "Decryption Error"
//   engine exception in Decrypt()            -> "Private key for this message not loaded"
//   the message cannot be started            -> "Error initializing ZuvirUriv"
//   no block, empty text, other failures     -> nothing (RoadMessage::None)
// and besides, as a detail, whatever the pasted text shows of the cause: a
// begin line without an end line (foundBlock is false), characters left that
// cannot be Base64, a Base64 text that stops inside a group of four. A
// message for others' keys and the engine's exception get no detail.
// A block that gave its whole text but held more than the message (lines
// that are not Base64, Base64 the decoding dropped, blocks after the
// compressed stream) is ok with textAfterEnd: the text was written, and the
// front end says the block was altered.
// `global` is handed to the engine as the commands always do; decrypting
// draws nothing from it and does not stir it.
StreamDecryptOutcome DecryptStream(Keychain& keychain, CIsaac& global, const StreamReader& read,
                                   const StreamWriter& write);

}  // namespace kalmo
