/*
 * Implements MessageParser: Report turns the parser's own statuses into texts and records them,
 * Init binds the keychain and clears both carry-overs, and the chunk operations stream through the
 * engine. Scramble has the engine encrypt, then Base64-encodes its output behind any carried bytes
 * and keeps the tail that does not fill a group of three. Descramble and DescrambleInto decode
 * armour through Decode, whose open group waits in pendingText, then pass the bytes to the engine.
 * Each operation catches every exception and reports it as a typed status.
 */
#include "armour/MessageParser.h"

#include "cipher/CipherTexts.h"

namespace kalmo {

static_assert(IsJoined(kParserExceptionInInit, kParserException, kParserInInit));
static_assert(IsJoined(kParserExceptionInScramble, kParserException, kParserInScramble));
static_assert(IsJoined(kParserExceptionInDescramble, kParserException, kParserInDescramble));

namespace {

// The text of each of the parser's own statuses; Engine has none of its own.
const char* ParserStatusText(ParserStatus own) {
    switch (own) {
        case ParserStatus::Ok: return kParserOk;
        case ParserStatus::Engine: break;
        case ParserStatus::KeychainNotLoaded: return kParserKeychainNotLoaded;
        case ParserStatus::ExceptionInInit: return kParserExceptionInInit;
        case ParserStatus::ExceptionInScramble: return kParserExceptionInScramble;
        case ParserStatus::ExceptionInDescramble: return kParserExceptionInDescramble;
    }
    // Engine has no text of its own and falls through to the empty string here.
    return "";
}

}  // namespace

bool MessageParser::Report(ParserStatus own, std::string& status) {
    lastStatus = own;
    status = ParserStatusText(own);
    return own == ParserStatus::Ok;
}

bool MessageParser::Init(Keychain* chain, std::string& status) {
    try {
        // A null keychain leaves every member as it was, including a keychain bound earlier.
        if (chain == nullptr) return Report(ParserStatus::KeychainNotLoaded, status);
        keychain = chain;
        pendingText.clear();
        pendingBytes.clear();
        (void)base64.Reset();
        cipher.SetKeychain(chain);
        return Report(ParserStatus::Ok, status);
    } catch (...) {
        return Report(ParserStatus::ExceptionInInit, status);
    }
}

bool MessageParser::StartEncrypt(RecipientList recipients, std::string& status, std::string& info) {
    // The engine writes status here, so the typed status says to ask the engine.
    lastStatus = ParserStatus::Engine;
    return cipher.StartEncrypt(std::move(recipients), status, info);
}

bool MessageParser::StartDecrypt(std::string& status) {
    lastStatus = ParserStatus::Engine;
    return cipher.StartDecrypt(status);
}

std::string MessageParser::Scramble(std::string_view chunk, bool final, std::string& status) {
    std::string result;
    try {
        // Set first so that a call that succeeds leaves "Ok" in status.
        Report(ParserStatus::Ok, status);
        std::string error;
        if (!cipher.Encrypt(chunk, cipherOut, final, error)) {
            status = error;
            lastStatus = ParserStatus::Engine;
            return {};
        }
        // Encode straight from the engine's output unless bytes are carried.
        std::string_view bytes = cipherOut;
        if (!pendingBytes.empty()) {
            pendingBytes += cipherOut;
            bytes = pendingBytes;
        }
        // Nothing is carried when bytes is empty, so returning here loses nothing.
        if (bytes.empty()) return {};
        // Only whole groups of three are encoded before the final call: 2 carried bytes plus 9 new
        // make 11, so 9 are encoded and 2 carried; the final call encodes all 11, with padding.
        const std::size_t n = final ? bytes.size() : bytes.size() / 3 * 3;
        // Copied before encoding because bytes may view pendingBytes, which is overwritten
        // afterwards.
        const std::string carry(bytes.substr(n));
        if (!base64.EncodeAppend(bytes.substr(0, n), false, result)) result.clear();
        pendingBytes = carry;
        return result;
    } catch (...) {
        Report(ParserStatus::ExceptionInScramble, status);
        return {};
    }
}

std::string_view MessageParser::Decode(std::string_view chunk, bool final) {
    // Grown only: the bytes are written over, never cleared first.
    if (decoded.size() < CBase64::MaxDecoded(chunk.size())) decoded.resize(CBase64::MaxDecoded(chunk.size()));
    const std::size_t n =
        CBase64::DecodePiece(chunk, final, pendingText, reinterpret_cast<std::uint8_t*>(decoded.data()));
    return std::string_view(decoded.data(), n);
}

void MessageParser::DescrambleInto(std::string_view chunk, bool final, const TextSink& sink, std::string& status,
                                   std::string& info) {
    try {
        info.clear();
        Report(ParserStatus::Ok, status);
        // Decode has already moved pendingText on, even if the engine fails on these bytes.
        const std::string_view bytes = Decode(chunk, final);
        // The engine catches everything: its text and status are the call's.
        lastStatus = ParserStatus::Engine;
        cipher.DecryptInto(bytes, final, sink, status, info);
    } catch (...) {
        Report(ParserStatus::ExceptionInDescramble, status);
    }
}

std::string MessageParser::Descramble(std::string_view chunk, bool final, std::string& status, std::string& info) {
    try {
        info.clear();
        Report(ParserStatus::Ok, status);
        const std::string_view bytes = Decode(chunk, final);
        lastStatus = ParserStatus::Engine;
        return cipher.Decrypt(bytes, final, status, info);
    } catch (...) {
        Report(ParserStatus::ExceptionInDescramble, status);
        return {};
    }
}

}  // namespace kalmo
