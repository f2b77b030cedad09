#include "armour/MessageParser.h"

#include <algorithm>

namespace kalmo {

bool MessageParser::Init(Keychain* chain, std::string& status) {
    try {
        status = kParserOk;
        if (chain == nullptr) {
            status = kParserKeychainNotLoaded;
            return false;
        }
        keychain = chain;
        pendingText.clear();
        pendingBytes.clear();
        (void)base64.Reset();
        cipher.SetKeychain(chain);
        return true;
    } catch (...) {
        status = std::string(kParserException) + kParserInInit;
        return false;
    }
}

bool MessageParser::StartEncrypt(RecipientList recipients, std::string& status, std::string& info) {
    return cipher.StartEncrypt(std::move(recipients), status, info);
}

bool MessageParser::StartDecrypt(std::string& status) {
    return cipher.StartDecrypt(status);
}

std::string MessageParser::Scramble(std::string_view chunk, bool final, std::string& status) {
    std::string result;
    try {
        status = kParserOk;
        std::string error;
        if (!cipher.Encrypt(chunk, cipherOut, final, error)) {
            status = error;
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
        status = std::string(kParserException) + kParserInScramble;
        return {};
    }
}

std::string MessageParser::Descramble(std::string_view chunk, bool final, std::string& status,
                                      std::string& info) {
    try {
        info.clear();
        status = kParserOk;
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
        return cipher.Decrypt(decoded, final, status, info);
    } catch (...) {
        status = std::string(kParserException) + kParserInDescramble;
        return {};
    }
}

}  // namespace kalmo
