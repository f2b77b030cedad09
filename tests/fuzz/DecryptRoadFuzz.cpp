// Pasted text on the decrypting road: the command as the window and kalmo
// run it, with private keys kept locked, then the Base64 stage fed in chunks
// of input-chosen sizes and compared with the same body handed over in one
// piece.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "armour/ArmouredBlock.h"
#include "armour/Base64Cipher.h"
#include "keys/Keychain.h"
#include "road/Cleartext.h"
#include "road/Commands.h"
#include "support/TextRoad.h"

namespace kalmo::fuzz {

namespace {

struct StageRun {
    std::string text;                        // every call's text, joined
    CipherStatus status = CipherStatus::Ok;  // of the final call
};

template <typename NextSize>
StageRun DecryptBody(std::string_view body, NextSize nextSize) {
    StageRun run;
    Base64Cipher stage(FuzzKeychain(), FuzzGenerator());
    FuzzCheck(stage.StartDecrypt() == CipherStatus::Ok, "StartDecrypt with a keychain");
    std::string piece;
    const TextSink gather = [&piece](std::string_view text) {
        piece.append(text);
        return true;
    };
    std::size_t at = 0;
    do {
        const std::string_view chunk = body.substr(at, nextSize());
        at += chunk.size();
        const bool final = at >= body.size();
        piece.clear();
        run.status = stage.DecryptBase64Into(chunk, final, gather);
        FuzzCheck(run.status != CipherStatus::ExceptionInDecrypt, "DecryptBase64Into never ends in an exception");
        FuzzCheck(piece.empty() || IsOk(run.status) || run.status == CipherStatus::DecompressionError,
                  "DecryptBase64Into gives text only with Ok, or before a damaged stream");
        run.text += piece;
    } while (at < body.size());
    return run;
}

void CheckRoad(std::string_view pasted) {
    const TextDecryptOutcome outcome = DecryptText(FuzzKeychain(), FuzzGenerator(), pasted);
    FuzzCheck(outcome.message != RoadMessage::ErrorInitializing, "DecryptText always starts the message");
    FuzzCheck(outcome.message != RoadMessage::PrivateKeyNotLoaded, "DecryptText reports no internal exception");
    FuzzCheck(outcome.foundBlock == FindArmouredBlock(pasted).found, "DecryptText finds the block the finder finds");
    FuzzCheck(!outcome.ok || (outcome.message == RoadMessage::None && outcome.detail == RoadDetail::None),
              "a decrypted message tells nothing");
    FuzzCheck(outcome.hasSubject == !outcome.subject.empty(), "hasSubject follows the subject");
    FuzzCheck(outcome.subject.size() <= kMaxHeadLineBytes, "the subject stays within the cap");
    FuzzCheck(outcome.ok || !outcome.textAfterEnd, "only a whole text is told to have text after it");
}

DecryptOutcome DecryptWith(Keychain& keychain, std::string_view pasted) {
    std::size_t at = 0;
    const StreamReader read = [&](char* buf, std::size_t room, std::size_t& got) {
        got = std::min(room, pasted.size() - at);
        std::copy_n(pasted.data() + at, got, buf);
        at += got;
        return true;
    };
    return DecryptStream(keychain, FuzzGenerator(), read, [](std::string_view) { return true; });
}

// Private keys kept locked, whose prompt always cancels: the road asks for
// each at most once, names every one it asked for as locked, and otherwise
// ends as it ends with no private key at all.
void CheckLockedKeys(std::string_view pasted) {
    std::map<std::string, int> asked;
    Keychain locked;
    locked.SetPassphrasePrompt([&asked](const std::string& keyText) {
        ++asked[keyText];
        return std::optional<std::string>();
    });
    for (const char* name : {"carol@example.net#.privrsa", "@example.com#.privrsa"}) {
        FuzzCheck(locked.AddLockedKeyFile(name, FuzzKeyDir() + name), "keep a fuzz key locked");
    }
    Keychain none;
    const DecryptOutcome withLocked = DecryptWith(locked, pasted);
    const DecryptOutcome withNone = DecryptWith(none, pasted);
    for (const auto& [keyText, times] : asked) FuzzCheck(times == 1, "a locked key is asked for once");
    FuzzCheck(withLocked.lockedKeys.size() == asked.size(), "every key asked for is named as locked");
    for (const LockedKey& key : withLocked.lockedKeys) {
        FuzzCheck(asked.count(key.keyText) == 1, "a key named as locked was asked for");
    }
    FuzzCheck(withNone.lockedKeys.empty(), "no key is named as locked without locked keys");
    FuzzCheck(withLocked.ok == withNone.ok && withLocked.message == withNone.message &&
                  withLocked.info == withNone.info && withLocked.foundBlock == withNone.foundBlock,
              "keys that stay locked decrypt as no keys do");
}

}  // namespace

void DecryptRoad(const std::uint8_t* data, std::size_t size) {
    InputCursor in(data, size);
    std::array<std::size_t, 4> sizes{};
    for (std::size_t& s : sizes) {
        const std::uint8_t b = in.Byte();
        s = b == 0 ? kRoadChunkSize : b;
    }
    const std::string_view pasted = in.Rest();

    CheckRoad(pasted);
    CheckLockedKeys(pasted);

    // Without a block the whole text stands in for a body, so that the stage
    // is reached by inputs that never found the markers.
    const ArmouredBlock block = FindArmouredBlock(pasted);
    const std::string_view body =
        block.found ? pasted.substr(block.bodyBegin, block.bodyEnd - block.bodyBegin) : pasted;

    std::size_t turn = 0;
    const StageRun chunked = DecryptBody(body, [&] { return sizes[turn++ % sizes.size()]; });
    const StageRun whole = DecryptBody(body, [&] { return body.size(); });
    // Chunk borders may fall anywhere: a body that decrypts whole in one call
    // decrypts to the same text in any chunks. Only a message that came out
    // (key found, stream ended) is compared: decoding stops at the first
    // character outside the alphabet, and the chunked run decodes on after it
    // in its next chunk, which may close a preamble the whole run left open.
    if (whole.status == CipherStatus::Ok && !whole.text.empty()) {
        FuzzCheck(IsOk(chunked.status), "a body that decrypts whole decrypts in chunks");
        FuzzCheck(chunked.text == whole.text, "chunked and whole decryption give the same text");
    }
}

}  // namespace kalmo::fuzz
