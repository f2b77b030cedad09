/*
 * Lists the key folder without asking for a passphrase, and unlocks one listed private key on
 * request. ListKeyFolder takes the entries of ScanKeyFolder and reads each through ReadListed,
 * which parses the header and key block, tries an empty passphrase on a private block, and keeps
 * only files a load could take. UnlockListedKey loads the file into a fresh Keychain through the
 * caller's prompt and, on success, fills in the same fields Describe fills for an unencrypted key.
 */
#include "keys/KeyListing.h"

#include <optional>
#include <utility>

#include "keys/KeyFile.h"
#include "keys/PublicKey.h"

namespace kalmo {

namespace {

// Called only once a key is in hand, so locked is cleared and the size and fingerprint become
// known.
void Describe(ListedKey& listed, const EVP_PKEY* key, std::vector<KeyFolderWarning>& warnings) {
    listed.locked = false;
    listed.bits = KeyBits(key);
    listed.fingerprint = KeyFingerprint(key);
    NoteKeyFindings(key, listed.file.path, warnings);
}

// Reads one file as far as it can be read without a passphrase; false when
// a load would refuse it whatever the passphrase.
bool ReadListed(ListedKey& listed, std::vector<KeyFolderWarning>& warnings) {
    ErrorQueueMark errorMark;
    KeyFileBytes bytes;
    KeyFileHeader header;
    if (!ReadKeyFileFor(listed.file.path, listed.file.address, bytes, header)) return false;
    listed.owner = std::move(header.owner);
    listed.keyid = std::move(header.keyid);
    const std::string_view block = bytes.View().substr(header.keyStart);
    EvpPkeyPtr key;
    if (!listed.file.isPrivate) {
        key = ReadRsaPublicKeyBlock(block);
    } else {
        // An empty passphrase is tried: an unencrypted block reads as Key, an encrypted one
        // answers WrongPassphrase and is listed as locked with no size.
        switch (ReadRsaPrivateKeyBlock(block, std::string(), key)) {
            case PrivateRead::Key: break;
            case PrivateRead::WrongPassphrase: listed.locked = true; return true;
            case PrivateRead::Refused: return false;
        }
    }
    // A public block that does not parse gives a null key, so the file is left out as a load would
    // leave it.
    if (!key) return false;
    Describe(listed, key.get(), warnings);
    return true;
}

}  // namespace

std::vector<ListedKey> ListKeyFolder(const std::string& dir, std::vector<KeyFolderWarning>& warnings) {
    std::vector<ListedKey> list;
    for (KeyFileEntry& entry : ScanKeyFolder(dir, true, warnings)) {
        ListedKey listed;
        listed.file = std::move(entry);
        if (ReadListed(listed, warnings)) list.push_back(std::move(listed));
    }
    return list;
}

UnlockResult UnlockListedKey(ListedKey& listed, const Keychain::PassphrasePrompt& prompt,
                             std::vector<KeyFolderWarning>& warnings) {
    // A fresh keychain, so the caller's keys are not touched; the wrapped prompt records whether
    // any non-empty answer was given.
    Keychain chain;
    bool given = false;
    chain.SetPassphrasePrompt([&](const std::string& keyText) -> std::optional<std::string> {
        std::optional<std::string> answer = prompt ? prompt(keyText) : std::nullopt;
        if (answer && !answer->empty()) given = true;
        return answer;
    });
    if (!chain.LoadKeyFile(listed.file.name, listed.file.path)) {
        // A failure with no non-empty answer, whether cancelled, answered empty or never prompted,
        // counts as NotAsked.
        return given ? UnlockResult::WrongPassphrase : UnlockResult::NotAsked;
    }
    // The key this load just put in the otherwise empty chain.
    Describe(listed, chain.Records().back().key.get(), warnings);
    return UnlockResult::Unlocked;
}

}  // namespace kalmo
