// The typed outcome of a cipher engine call (KalmoCipher::LastStatus), for
// callers that decide on it; CipherStatusText in CipherTexts.h gives the one
// text each stands for, which is what the engine's error out-parameters hold.
// Pure values: no ownership, no threads, nothing can fail here.
#pragma once

#include <cstdint>

namespace kalmo {

enum class CipherStatus : std::uint8_t {
    // ---- no verdict against the message ----
    Ok,
    Started,               // StartEncrypt found a recipient key (its text is empty)
    NoRecipientKey,        // StartEncrypt found no usable recipient key (empty text too)
    OkNoData,              // Decrypt with nothing pending
    OkWaitingForPreamble,  // Decrypt: the "]" of an entry is still to come
    WaitingForPreamble,    // Decrypt: the payload of an entry is still to come
    NoData,                // Encrypt: a piece over kMaxPiece
    ZeroYield,             // Encrypt: nothing to output yet
    // ---- failures ----
    KeychainNotLoaded,
    CompressorInitFailed,
    TwofishInitFailed,
    TwofishKeyFailed,
    CompressionError,
    TwofishEncryptionFailure,
    GeneratorFailed,  // StartEncrypt: the shared generator gave no words (not seeded, or a failed draw)
    NoKey,            // no preamble entry has a private key here: the bytes pass through
    PreambleCorrupt,
    BadRsaKeySize,
    BadSessionKey,
    TwofishInitializationError,
    DecompressionError,
    TextRefused,  // Decrypt: the caller's sink refused the text; the message is done
    ExceptionInStartEncrypt,
    ExceptionInEncrypt,
    ExceptionInStartDecrypt,
    ExceptionInDecrypt,
};

// The statuses whose text begins with "Ok": a Decrypt call that vouches for
// the text it returned.
constexpr bool IsOk(CipherStatus status) {
    return status == CipherStatus::Ok || status == CipherStatus::OkNoData ||
           status == CipherStatus::OkWaitingForPreamble;
}

// Decrypt is still inside the preamble and waits for more of an entry.
constexpr bool IsWaitingForPreamble(CipherStatus status) {
    return status == CipherStatus::OkWaitingForPreamble || status == CipherStatus::WaitingForPreamble;
}

}  // namespace kalmo
