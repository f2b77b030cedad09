#include "road/EngineStatus.h"

#include "armour/MessageParser.h"
#include "cipher/CipherStatus.h"

namespace kalmo {
namespace {

// Sets status to the engine's when the last call's status is the engine's;
// false for the parser's own outcomes.
bool EngineSays(const MessageParser& parser, CipherStatus& status) noexcept {
    if (parser.LastStatus() != ParserStatus::Engine) return false;
    status = parser.Cipher().LastStatus();
    return true;
}

}  // namespace

bool ScrambleOk(const MessageParser& parser) noexcept { return parser.LastStatus() == ParserStatus::Ok; }

bool EndsDecryptRun(const MessageParser& parser) noexcept {
    CipherStatus status{};
    if (!EngineSays(parser, status)) return true;
    return status == CipherStatus::NoKey || status == CipherStatus::DecompressionError ||
           status == CipherStatus::TextRefused || status == CipherStatus::ExceptionInDecrypt;
}

bool PreambleOpen(const MessageParser& parser) noexcept {
    CipherStatus status{};
    if (!EngineSays(parser, status)) return false;
    return IsWaitingForPreamble(status) || status == CipherStatus::PreambleCorrupt ||
           status == CipherStatus::BadRsaKeySize;
}

DecryptVerdict JudgeDecrypt(const MessageParser& parser) noexcept {
    CipherStatus status{};
    if (!EngineSays(parser, status)) return {RoadMessage::None, false};
    switch (status) {
        case CipherStatus::NoKey: return {RoadMessage::RecipientReport, false};
        case CipherStatus::DecompressionError: return {RoadMessage::DecryptionError, false};
        case CipherStatus::ExceptionInDecrypt: return {RoadMessage::PrivateKeyNotLoaded, false};
        default: return {RoadMessage::None, IsOk(status)};
    }
}

}  // namespace kalmo
