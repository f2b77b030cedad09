// MessageParser: streams one message between the commands and the cipher
// engine. Scramble takes a chunk of cleartext and returns the Base64 text of
// the engine's output for it; Descramble takes a chunk of armour text and
// returns the cleartext the engine recovers from it. Chunks may be cut
// anywhere; the parser carries over what does not fill a whole Base64 group
// (0..2 cipher bytes when encrypting, 0..3 armour characters when decrypting),
// so the joined outputs equal those of one single chunk.
//
// Calling order for one message: construct; Cipher().SetGenerator(...); Init;
// then StartEncrypt and Scramble per chunk, or StartDecrypt and Descramble per
// chunk, final set on the last. One parser serves one message.
//
// Status: Init, Scramble and Descramble set it to "Ok" at their start and
// leave a failure text when they fail, their own ones beginning
// "Message Parser: ", the engine's ("KalmoCipher: ...") passed through as they
// are. LastStatus gives the typed form. Nothing is shown to the user here; no
// exception leaves an operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "armour/CBase64.h"
#include "armour/ParserStatus.h"
#include "cipher/KalmoCipher.h"
#include "cipher/RecipientList.h"

namespace kalmo {

class Keychain;

class MessageParser {
public:
    MessageParser() = default;
    ~MessageParser() = default;
    MessageParser(const MessageParser&) = delete;
    MessageParser& operator=(const MessageParser&) = delete;

    // The embedded engine, for SetGenerator before Init.
    KalmoCipher& Cipher() { return cipher; }
    const KalmoCipher& Cipher() const { return cipher; }

    // Binds the keychain (not owned), clears both carry-overs, the codec's
    // line position and the engine's message state. False with
    // "Message Parser: Keychain not loaded" for a null keychain.
    [[nodiscard]] bool Init(Keychain* keychain, std::string& status);

    // Forward to the engine; status (and info) are the engine's.
    [[nodiscard]] bool StartEncrypt(RecipientList recipients, std::string& status, std::string& info);
    [[nodiscard]] bool StartDecrypt(std::string& status);

    // The Base64 text for this chunk's cipher output, possibly empty. Non-final
    // calls encode a multiple of three bytes and keep the rest; the final call
    // encodes all that is left. On an engine failure the status holds the
    // engine's text and the result is empty.
    std::string Scramble(std::string_view chunk, bool final, std::string& status);

    // Hands the cleartext this chunk of armour completes to sink, as the
    // engine's DecryptInto does (in bounded pieces; with the inflating thread,
    // text of earlier chunks as it comes). CR and LF are skipped; non-final
    // calls decode whole 4-character groups and keep the rest; the final call
    // decodes all that is left. The engine is called even when there is
    // nothing to decode; status and info are its texts for this call.
    void DescrambleInto(std::string_view chunk, bool final, const TextSink& sink, std::string& status,
                        std::string& info);

    // DescrambleInto with the cleartext returned whole (the engine's Decrypt).
    std::string Descramble(std::string_view chunk, bool final, std::string& status, std::string& info);

    // The typed status of the last Init, StartEncrypt, StartDecrypt, Scramble
    // or Descramble (Ok before the first).
    [[nodiscard]] ParserStatus LastStatus() const { return lastStatus; }

private:
    // Records one of the parser's own statuses and puts its text into
    // status; true for Ok.
    bool Report(ParserStatus own, std::string& status);
    // Decodes the chunk behind the characters carried over: the bytes for
    // the engine.
    std::string_view Decode(std::string_view chunk, bool final);

    KalmoCipher cipher;
    CBase64 base64;
    Keychain* keychain = nullptr;
    std::string pendingText;   // armour characters of an open group (0..3; CR, LF removed)
    std::string pendingBytes;  // cipher output not yet encoded
    std::string cipherOut;     // the engine's output area, kept for its capacity
    std::string decoded;       // decoded bytes of one Descramble, kept likewise (its size is room only)
    ParserStatus lastStatus = ParserStatus::Ok;
};

inline constexpr const char* kParserOk = "Ok";
inline constexpr const char* kParserKeychainNotLoaded = "Message Parser: Keychain not loaded";
// An exception inside an operation: the two texts joined with nothing between.
inline constexpr const char* kParserException = "Message Parser: An exception has occurred";
inline constexpr const char* kParserInInit = " in Init()";
inline constexpr const char* kParserInScramble = " in Scramble()";
inline constexpr const char* kParserInDescramble = " in Descramble()";
inline constexpr const char* kParserExceptionInInit = "Message Parser: An exception has occurred in Init()";
inline constexpr const char* kParserExceptionInScramble = "Message Parser: An exception has occurred in Scramble()";
inline constexpr const char* kParserExceptionInDescramble = "Message Parser: An exception has occurred in Descramble()";

}  // namespace kalmo
