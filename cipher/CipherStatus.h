// The typed outcome of a cipher engine call, what each operation of
// KalmoCipher returns. No text stands for it: the front ends tell the user
// what the commands made of it. Pure values: no ownership, no threads,
// nothing can fail here.
#pragma once

#include <cstdint>

namespace kalmo {

enum class CipherStatus : std::uint8_t {
    // ---- no verdict against the message ----
    Ok,
    Started,               // StartEncrypt found a recipient key
    NoRecipientKey,        // StartEncrypt found no usable recipient key
    OkNoData,              // DecryptInto with nothing pending
    OkWaitingForPreamble,  // DecryptInto: the "]" of an entry is still to come
    WaitingForPreamble,    // DecryptInto: the payload of an entry is still to come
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
    NoKey,            // no preamble entry has a private key here: the bytes go nowhere
    PreambleCorrupt,
    BadRsaKeySize,
    BadSessionKey,
    TwofishInitializationError,
    DecompressionError,
    TextRefused,  // DecryptInto: the caller's sink refused the text; the message is done
    ExceptionInStartEncrypt,
    ExceptionInEncrypt,
    ExceptionInStartDecrypt,
    ExceptionInDecrypt,
};

// A DecryptInto call that vouches for the text it handed on.
constexpr bool IsOk(CipherStatus status) {
    return status == CipherStatus::Ok || status == CipherStatus::OkNoData ||
           status == CipherStatus::OkWaitingForPreamble;
}

// DecryptInto is still inside the preamble and waits for more of an entry.
constexpr bool IsWaitingForPreamble(CipherStatus status) {
    return status == CipherStatus::OkWaitingForPreamble || status == CipherStatus::WaitingForPreamble;
}

// An Encrypt call that went well, whether or not it had output yet.
constexpr bool IsEncrypted(CipherStatus status) {
    return status == CipherStatus::Ok || status == CipherStatus::ZeroYield;
}

}  // namespace kalmo
