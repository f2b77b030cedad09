// Key files from outside through the keychain's loader: header lines, PEM
// block, passphrase retries.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "keys/Keychain.h"

namespace kalmo::fuzz {

namespace {

// The names of the committed test keys, so that a corpus file loads under its
// own name and a mutated one under any other.
constexpr std::array<std::string_view, 9> kNames{
    "carol@example.net#.privrsa", "carol@example.net#.pubrsa", "alice@example.com#.privrsa",
    "bob@example.org#.privrsa",   "@example.com#.pubrsa",      "@example.com#.privrsa",
    "tiny@example.com#.privrsa",  "dave@example.com#.pubrsa",  "eve@example.com#.privrsa",
};

// What the user types, in turn, before cancelling: nothing, a wrong
// passphrase, then the two test passphrases.
constexpr std::array<std::string_view, 4> kAnswers{"", "wrong", "alice secret", "bob secret"};

}  // namespace

void KeyFile(const std::uint8_t* data, std::size_t size) {
    static MemFile file;
    InputCursor in(data, size);
    const std::string name(kNames[in.Byte() % kNames.size()]);
    file.Store(in.Rest());

    std::string address;
    bool isPrivate = false;
    FuzzCheck(Keychain::ParseKeyFileName(name, address, isPrivate), "the test key names are valid");

    Keychain keychain;
    std::size_t asked = 0;
    keychain.SetPassphrasePrompt([&](const std::string&) -> std::optional<std::string> {
        if (asked >= kAnswers.size()) return std::nullopt;
        return std::string(kAnswers[asked++]);
    });
    const bool loaded = keychain.LoadKeyFile(name, file.Path());

    FuzzCheck(isPrivate || asked == 0, "a public key file asks for no passphrase");
    FuzzCheck(keychain.Records().size() == (loaded ? 1u : 0u), "a load adds one record or none");
    if (loaded) {
        const KeyRecord& record = keychain.Records().front();
        FuzzCheck(record.key != nullptr && EVP_PKEY_is_a(record.key.get(), "RSA") == 1, "a loaded key is RSA");
        FuzzCheck(EVP_PKEY_get_size(record.key.get()) > 0, "a loaded key has a modulus");
        FuzzCheck(record.isPrivate == isPrivate && record.address == address, "the record follows the file name");
        const KeyRecord* found = isPrivate ? keychain.FindPrivateKey(address) : keychain.FindPublicKey(address);
        FuzzCheck(found == &record, "the loaded key is found by its address");
    }
}

}  // namespace kalmo::fuzz
