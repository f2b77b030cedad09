#include "road/EngineStatus.h"

#include <string_view>

#include "armour/MessageParser.h"
#include "cipher/CipherTexts.h"

namespace kalmo {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool ScrambleOk(const std::string& status) noexcept { return status == kParserOk; }

bool EndsDecryptRun(const std::string& status) noexcept {
    return status == kCipherNoKey || status == kCipherDecompressionError || status == kCipherExceptionInDecrypt ||
           StartsWith(status, "Message Parser: ");
}

bool PreambleOpen(const std::string& status) noexcept {
    return status.find(kCipherWaitingForPreamble) != std::string::npos || status == kCipherPreambleCorrupt ||
           status == kCipherBadRsaKeySize;
}

DecryptVerdict JudgeDecrypt(const std::string& status) noexcept {
    if (status == kCipherNoKey) return {RoadMessage::RecipientReport, false};
    if (status == kCipherDecompressionError) return {RoadMessage::DecryptionError, false};
    if (status == kCipherExceptionInDecrypt) return {RoadMessage::PrivateKeyNotLoaded, false};
    return {RoadMessage::None, StartsWith(status, kCipherOk)};
}

}  // namespace kalmo
