// Base64Cipher: the stage between a block's Base64 text and the cipher
// engine, which it owns: the engine is reached only through it.
// EncryptToBase64 takes a chunk of cleartext and gives the Base64 text of the
// engine's output for it; DecryptBase64Into takes a chunk of a block's
// cleaned Base64 text and hands the cleartext the engine recovers from it to
// a sink. Chunks may be cut anywhere; the stage carries over what does not
// fill a whole Base64 group (0..2 cipher bytes when encrypting, 0..3
// characters when decrypting), so the joined outputs equal those of one
// single chunk.
//
// Calling order for one message: construct with the keychain and the
// generator; then StartEncrypt and EncryptToBase64 per chunk, or StartDecrypt
// and DecryptBase64Into per chunk, final set on the last. One stage serves
// one message.
//
// Every call returns the engine's typed status (CipherStatus.h). Nothing is
// shown to the user here. The engine stops its own exceptions; one from this
// stage (memory) leaves it for the command, which names the run that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "armour/CBase64.h"
#include "cipher/KalmoCipher.h"
#include "cipher/RecipientList.h"

namespace kalmo {

class Keychain;
class CIsaac;

// What the engine learnt of the message read so far, for the command's
// verdict (KalmoCipher.h tells each).
struct MessageFacts {
    std::string preambleReport;                // the report of every preamble entry
    std::size_t preambleEntries = 0;           // how many entries it tells of
    std::vector<MessageRecipient> recipients;  // the recipients it lists
    std::vector<std::string> entryNames;       // every address the entries name, each once
    std::uint64_t bytesReceived = 0;           // bytes the Base64 text decoded to
    bool cutAtNul = false;                     // the text was cut at NUL bytes
    bool textAfterEnd = false;                 // bytes after the compressed stream
};

class Base64Cipher {
public:
    // Binds the keychain and the shared generator (neither owned).
    Base64Cipher(Keychain& keychain, CIsaac& generator);
    Base64Cipher(const Base64Cipher&) = delete;
    Base64Cipher& operator=(const Base64Cipher&) = delete;

    // The engine's settings for long messages (KalmoCipher.h).
    void SetParallelCompression(unsigned threads) { cipher.SetParallelCompression(threads); }
    void SetParallelDecompression(bool on) { cipher.SetParallelDecompression(on); }

    // The engine's start of a message; info is its report.
    [[nodiscard]] CipherStatus StartEncrypt(RecipientList recipients, std::string& info) {
        return cipher.StartEncrypt(std::move(recipients), info);
    }
    [[nodiscard]] CipherStatus StartDecrypt() { return cipher.StartDecrypt(); }

    // Sets base64 to the Base64 text of this chunk's cipher output, possibly
    // empty. Non-final calls encode a multiple of three bytes and keep the
    // rest; the final call encodes all that is left. On an engine failure
    // base64 is empty.
    [[nodiscard]] CipherStatus EncryptToBase64(std::string_view chunk, bool final, std::string& base64);

    // Hands the cleartext this chunk completes to sink, as the engine's
    // DecryptInto does (in bounded pieces; with the inflating thread, text
    // of earlier chunks as it comes). CR and LF are skipped; non-final calls
    // decode whole 4-character groups and keep the rest; the final call
    // decodes all that is left. The engine is called even when there is
    // nothing to decode.
    CipherStatus DecryptBase64Into(std::string_view chunk, bool final, const TextSink& sink);

    // What the engine learnt of the message so far.
    [[nodiscard]] MessageFacts Facts() const;

private:
    // Decodes the chunk behind the characters carried over: the bytes for
    // the engine.
    std::string_view Decode(std::string_view chunk, bool final);

    KalmoCipher cipher;
    CBase64 base64;
    std::string pendingText;   // characters of an open group (0..3; CR, LF removed)
    std::string pendingBytes;  // cipher output not yet encoded
    std::string cipherOut;     // the engine's output area, kept for its capacity
    std::string decoded;       // decoded bytes of one call, kept likewise (its size is room only)
    std::string callInfo;      // the engine's report of one call's entries (unused here)
};

}  // namespace kalmo
