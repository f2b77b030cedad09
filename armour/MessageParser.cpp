#include "armour/MessageParser.h"

#include <algorithm>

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
        if (bytes.empty()) return {};
        const std::size_t n = final ? bytes.size() : bytes.size() / 3 * 3;
        const std::string carry(bytes.substr(n));
        if (!base64.EncodeAppend(bytes.substr(0, n), false, result)) result.clear();
        pendingBytes = carry;
        return result;
    } catch (...) {
        Report(ParserStatus::ExceptionInScramble, status);
        return {};
    }
}

std::string MessageParser::Descramble(std::string_view chunk, bool final, std::string& status, std::string& info) {
    try {
        info.clear();
        Report(ParserStatus::Ok, status);
        const std::size_t kept = pendingText.size();
        pendingText.resize(kept + chunk.size());
        const auto end = std::remove_copy_if(chunk.begin(), chunk.end(), pendingText.begin() + kept,
                                             [](char c) { return c == '\r' || c == '\n'; });
        pendingText.resize(static_cast<std::size_t>(end - pendingText.begin()));

        const std::size_t n = final ? pendingText.size() : pendingText.size() / 4 * 4;
        decoded.clear();
        if (n > 0 && !base64.DecodeAppend(std::string_view(pendingText).substr(0, n), decoded)) {
            decoded.clear();
        }
        pendingText.erase(0, n);
        // The engine catches everything: its text and status are the call's.
        lastStatus = ParserStatus::Engine;
        return cipher.Decrypt(decoded, final, status, info);
    } catch (...) {
        Report(ParserStatus::ExceptionInDescramble, status);
        return {};
    }
}

}  // namespace kalmo
