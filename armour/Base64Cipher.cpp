/*
 * Streams text through the cipher engine with a Base64 layer on each side, one chunk per call,
 * with final set on the last chunk. Encryption carries the output bytes that do not fill a
 * three-byte group over to the next call. Decoding passes its own carried text to
 * CBase64::DecodePiece, so chunks may split anywhere.
 */
#include "armour/Base64Cipher.h"

namespace kalmo {

Base64Cipher::Base64Cipher(Keychain& keychain, CIsaac& generator) {
    cipher.SetKeychain(&keychain);
    cipher.SetGenerator(&generator);
}

CipherStatus Base64Cipher::EncryptToBase64(std::string_view chunk, bool final, std::string& base64Text) {
    base64Text.clear();
    const CipherStatus status = cipher.Encrypt(chunk, cipherOut, final);
    // On a status that is not an encryption result, nothing is encoded and the carried bytes stay
    // as they were.
    if (!IsEncrypted(status)) return status;
    // Encode straight from the engine's output unless bytes are carried.
    std::string_view bytes = cipherOut;
    if (!pendingBytes.empty()) {
        pendingBytes += cipherOut;
        bytes = pendingBytes;
    }
    if (bytes.empty()) return status;
    // With 10 bytes and final false, 9 are encoded and 1 is carried. When final is set, all 10 are
    // encoded.
    const std::size_t n = final ? bytes.size() : bytes.size() / 3 * 3;
    // The carry is copied before pendingBytes is assigned, because bytes may view pendingBytes
    // itself.
    const std::string carry(bytes.substr(n));
    base64.EncodeAppend(bytes.substr(0, n), false, base64Text);
    pendingBytes = carry;
    return status;
}

std::string_view Base64Cipher::Decode(std::string_view chunk, bool final) {
    // Grown only: the bytes are written over, never cleared first.
    if (decoded.size() < CBase64::MaxDecoded(chunk.size())) decoded.resize(CBase64::MaxDecoded(chunk.size()));
    const std::size_t n =
        CBase64::DecodePiece(chunk, final, pendingText, reinterpret_cast<std::uint8_t*>(decoded.data()));
    // The view points into `decoded` and holds only until the next Decode call writes over or
    // resizes it.
    return std::string_view(decoded.data(), n);
}

CipherStatus Base64Cipher::DecryptBase64Into(std::string_view chunk, bool final, const TextSink& sink) {
    return cipher.DecryptInto(Decode(chunk, final), final, sink, callInfo);
}

MessageFacts Base64Cipher::Facts() const {
    return {cipher.PreambleReport(), cipher.PreambleEntries(), cipher.Recipients(), cipher.EntryAddresses(),
            cipher.BytesReceived(),  cipher.CutAtNul(),        cipher.TextAfterEnd()};
}

}  // namespace kalmo
