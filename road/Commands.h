// The two main commands on whole texts, as the window runs them: encrypt a
// text and a subject to a list of addresses, and decrypt the first armoured
// block of a pasted text. The window keeps the dialogs (recipients,
// passphrases) and the edit boxes to itself.
//
// These are thin wrappers over the streaming commands (StreamCommands.h): a
// reader over the given text, a writer into a string. So the armour, the
// statuses and the user texts are those of the streams, and a pasted text
// costs at most about twice its message text in memory on decrypt (a string
// reserved for the text its block usually holds, joined once with what did
// not fit).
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

#include "road/Cleartext.h"
#include "road/RoadMessages.h"
#include "road/StreamCommands.h"

namespace kalmo {

class Keychain;
class CIsaac;

// ---------------------------------------------------------------- encrypt --

struct EncryptRequest {
    std::vector<std::string> addresses;  // chosen recipients, in list order
    std::string subject;                 // trimmed here; must not hold CR or LF
    std::string text;                    // the message text, must not be empty
    std::vector<std::uint32_t> ticks;    // recorded user timing, stirs the generator
};

struct EncryptOutcome {
    bool ok = false;
    RoadMessage message = RoadMessage::None;  // what the user is told, as a value
    std::string armour;                       // the whole block, begin line to end line (when ok)
    std::string userMessage;                  // when !ok: the message box text, or empty for none
    std::string info;                         // the engine's progress report ("\r\nEncrypted to ...")
    std::vector<std::string> warnings;        // shown beside the block made: weak recipient keys
};

// EncryptStream on request.text, with the filler seeded by the tick count.
// With no addresses the outcome is !ok with an empty userMessage.
EncryptOutcome EncryptText(Keychain& keychain, CIsaac& global, const EncryptRequest& request);

// EncryptCleartextStream on a ready cleartext, given as head followed by text
// (so that a long text need not be copied behind its head). Public so that
// the exact chunk borders can be reached with a cleartext of known length.
EncryptOutcome EncryptCleartext(Keychain& keychain, CIsaac& global, const std::vector<std::string>& addresses,
                                std::string_view head, std::string_view text, const std::vector<std::uint32_t>& ticks);

// ---------------------------------------------------------------- decrypt --

struct DecryptOutcome {
    bool ok = false;                          // subject and body below are the message's
    bool foundBlock = false;                  // the pasted text holds a complete block
    bool hasSubject = false;                  // the subject line is not empty (else leave the box alone)
    RoadMessage message = RoadMessage::None;  // what the user is told, as a value
    std::string subject;
    std::string body;                              // empty body: leave the armoured text in the box
    std::string userMessage;                       // when !ok: the message box text, or empty for none
    std::string status;                            // the last engine status, for diagnostics
    ParserStatus parserStatus = ParserStatus::Ok;  // the same, typed: the parser's own outcome,
    CipherStatus engineStatus = CipherStatus::Ok;  // or the engine's when parserStatus is Engine
    // The decrypted text held NUL bytes: by the format's rule each inflated
    // piece was cut at its first one, so the text given is shorter than sent.
    bool cutAtNul = false;
    // The block held more than the message (kMsgTextAfterEnd); the text is whole.
    bool textAfterEnd = false;
    std::string info;                      // the engine's report of the message's preamble entries
    std::vector<std::string> recipients;   // with ok: whom the message was encrypted to
    RoadDetail detail = RoadDetail::None;  // when !ok: what the pasted text shows of the cause,
    std::size_t detailLine = 0;            // the line it names,
    std::string detailText;                // and its text, one line after userMessage (or empty)
};

// DecryptStream on the pasted text: the first block's message text comes back
// in body, the rest of the outcome is the stream's (what the user is told
// when !ok is listed there).
DecryptOutcome DecryptText(Keychain& keychain, CIsaac& global, std::string_view pasted);

// A streamed outcome in DecryptText's form, body left empty: for a front end
// that runs DecryptStream with a reader and a writer of its own (one that
// shows progress, or stops the run past a limit) and judges it as
// DecryptText's outcomes are judged. The subject moves over.
DecryptOutcome ToDecryptOutcome(StreamDecryptOutcome&& streamed);

}  // namespace kalmo
