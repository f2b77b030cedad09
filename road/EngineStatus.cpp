/*
 * Maps the engine's status after a call to the decrypt run's three decisions: whether it stops,
 * whether the preamble is still open, and what the user is told.
 */
#include "road/EngineStatus.h"

namespace kalmo {

bool EndsDecryptRun(CipherStatus status) noexcept {
    return status == CipherStatus::NoKey || status == CipherStatus::DecompressionError ||
           status == CipherStatus::TextRefused || status == CipherStatus::ExceptionInDecrypt;
}

bool PreambleOpen(CipherStatus status) noexcept {
    return IsWaitingForPreamble(status) || status == CipherStatus::PreambleCorrupt ||
           status == CipherStatus::BadRsaKeySize;
}

DecryptVerdict JudgeDecrypt(CipherStatus status) noexcept {
    switch (status) {
        case CipherStatus::NoKey: return {RoadMessage::RecipientReport, false};
        case CipherStatus::DecompressionError: return {RoadMessage::DecryptionError, false};
        case CipherStatus::ExceptionInDecrypt: return {RoadMessage::PrivateKeyNotLoaded, false};
        // TextRefused, though it ends a run, gets no message here, like every unlisted status;
        // complete holds only for an Ok status.
        default: return {RoadMessage::None, IsOk(status)};
    }
}

}  // namespace kalmo
