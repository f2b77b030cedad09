// The two main commands, as the window and kalmo both run them: the input is
// read and the output written in pieces, so a run keeps only a few chunks of
// text at a time however long the message. A text held whole is read through
// a reader over it.
//
// Encrypting cuts the joined cleartext (Cleartext.h) into 4096-byte chunks,
// the last one flagged final, hands them to the Base64 stage before the
// engine (Base64Cipher.h) and writes one armoured block. Decrypting runs one
// way: it finds the first block while reading (the first begin marker, the
// line end after it, the first end line after that; ArmouredBlock.h), cleans
// its body's lines of what mail and chat add to them (LineCleaner.h), hands
// the cleaned body to the Base64 stage in 4096-character chunks, splits the
// text the engine makes into subject and body (Cleartext.h) and judges the
// engine's last status.
//
// An outcome carries what the user is told as values (RoadMessage,
// RoadDetail, the words and recipients they name); the front ends make the
// texts.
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

#include "cipher/EntryReport.h"
#include "cipher/MessageSignature.h"
#include "keys/Keychain.h"
#include "road/Cleartext.h"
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
// the stream (message is None then).
enum class StreamFault { None, Read, Write };

// ---------------------------------------------------------------- encrypt --

struct EncryptRequest {
    std::vector<std::string> addresses;  // chosen recipients, in list order
    std::string subject;                 // trimmed here; must not hold CR or LF
    std::vector<std::uint32_t> ticks;    // recorded user timing, stirs the generator
    std::uint32_t fillerSeed = 0;        // MakeFiller's seed (the window passes the tick count)
    // Called once the message has drawn all it will from the generator and
    // stirred it, before any text is compressed: from then on the run leaves
    // the generator alone, so its state may be saved alongside the rest.
    std::function<void()> generatorDone = nullptr;
    // Signs the message with this private key (in the keychain) when set.
    // The text is then read twice (the signature's digest goes before the
    // text): rewind sets the reader back to the text's start.
    const KeyRecord* signer = nullptr;
    std::function<bool()> rewind = nullptr;
    // Compact: no filler (nor a signature's padding), the shortest block,
    // its length not hidden (Cleartext.h).
    Filler filler = Filler::Random;
};

struct EncryptOutcome {
    bool ok = false;
    StreamFault fault = StreamFault::None;
    RoadMessage message = RoadMessage::None;  // what the user is told, as a value
    // What that names: the key refused (RecipientKeyUnusable,
    // RecipientKeyUnfit), how many keys the recipients have
    // (TooManyRecipients), why the generator gives no words
    // (GeneratorUnusable).
    RecipientKeyFacts key;
    std::size_t recipientKeys = 0;
    GeneratorState generator = GeneratorState::Seeded;
    std::string info;  // the engine's progress report
    // Told beside the block made: each recipient whose key is weak.
    std::vector<RecipientKeyFacts> weakKeys;
    bool signedBy = false;  // the block carries the signer's signature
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
EncryptOutcome EncryptStream(Keychain& keychain, CIsaac& global, const EncryptRequest& request,
                             const StreamReader& read, const StreamWriter& write);

// The same road from a ready cleartext: head (its start, as BuildCleartext
// lays it out) followed by everything read gives. Nothing is refused before
// the message starts but what the start itself refuses (the preamble's size,
// the generator); an empty cleartext gives RoadMessage::EncryptionError.
// EncryptStream runs on it.
EncryptOutcome EncryptCleartextStream(Keychain& keychain, CIsaac& global, const std::vector<std::string>& addresses,
                                      std::string_view head, const std::vector<std::uint32_t>& ticks,
                                      const StreamReader& read, const StreamWriter& write,
                                      const std::function<void()>& generatorDone = nullptr);

// ---------------------------------------------------------------- decrypt --

struct DecryptOutcome {
    bool ok = false;          // the body written is the whole message text
    bool foundBlock = false;  // the input holds a complete block
    bool hasSubject = false;  // the subject line is not empty
    StreamFault fault = StreamFault::None;
    RoadMessage message = RoadMessage::None;  // what the user is told, as a value
    std::string subject;                      // the caller wipes it when done
    // The decrypted text held NUL bytes: by the format's rule each inflated
    // piece was cut at its first one, so the text given is shorter than sent.
    bool cutAtNul = false;
    // With ok: the block held more than the message (kMsgTextAfterEnd). The
    // text is whole; the block around it was altered.
    bool textAfterEnd = false;
    // The engine's report of the message's preamble entries: the words of
    // RoadMessage::RecipientReport.
    std::string info;
    // The recipients the message's head names, with what was found here for
    // each (a key that opened it, a key that stayed locked, none).
    std::vector<MessageRecipient> recipients;
    // The private keys here that entries of the message named and that
    // stayed locked when asked for (Keychain::UnlockPrivateKey), in order.
    std::vector<LockedKey> lockedKeys;
    // When !ok: what in the pasted text went wrong, where it shows (a block
    // cut short, characters that cannot be Base64 and their line), as a
    // value, and the line it names: one more line for the user, after the
    // message.
    RoadDetail detail = RoadDetail::None;
    std::size_t detailLine = 0;
    // With ok: every address the message's recipient entries name, each once
    // (letter case aside), and the verdict on its signature, which covers
    // them all (MessageSignature.h).
    std::vector<std::string> entryNames;
    SignatureCheck signature;
    // A block pasted in parts (BlockParts.h) that could not be joined: how
    // many parts the first one found names, and what the message names:
    // the parts not found (PartsMissing, ascending), the part pasted twice
    // with different texts (PartPastedTwice), the part that names another
    // count, and that count (PartCountsDiffer).
    std::size_t partCount = 0;
    std::vector<std::size_t> missingParts;
    std::size_t partNamed = 0;
    std::size_t partNamedCount = 0;
};

// Finds the first block while reading, decrypts its body with the private
// keys of the keychain (a locked one is asked for when an entry names it,
// before any of the body is read) and writes the message text (everything after the
// fourth LF of the cleartext) as it comes, in pieces of at most about
// 2 * kStreamPieceSize; the subject is handed back. However much text a
// block holds, the run holds a few MiB at most.
// When the first block found is a part of a block in parts (BlockParts.h),
// the whole input is read (up to kMaxPartedInput, PartedBlock.h), the parts
// of its id are joined, and the joined block is read as above; a detail's
// line is the line of the text as pasted.
// Reading stops at the end line; text after it is never read. A run that
// fails may have written part of the text already. The user is told, when
// !ok:
//   a head line over kMaxHeadLineBytes       -> SubjectLineTooLong or
//                                               HeadLineTooLong (reading
//                                               stops there, nothing written)
//   engine NoKey                             -> RecipientReport: the engine's
//                                               report of every entry (info),
//                                               however the input was cut
//   engine DecompressionError                -> DecryptionError
//   engine ExceptionInDecrypt                -> PrivateKeyNotLoaded
//   the message cannot be started            -> ErrorInitializing
//   a failure of the run itself (memory)     -> DecryptionError
//   parts of a block that cannot be joined   -> PartsMissing, PartPastedTwice,
//                                               PartCountsDiffer, PartsTooLarge
//                                               (nothing read as a block)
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
DecryptOutcome DecryptStream(Keychain& keychain, CIsaac& global, const StreamReader& read, const StreamWriter& write);

}  // namespace kalmo
