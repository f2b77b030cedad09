// Choosing the key that signs: the one named, or the only one here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "keys/SigningKeys.h"

namespace kalmo {
namespace {

using test::KeyDir;
using test::ScriptedPrompt;

// Each row registers locked private key files, loads others, and asks ChooseSigner for a named
// address or an empty one. It then checks the fault, the address, the list of choices, and how
// many prompts were made.
TEST(ChooseSigner, TheNamedKeyOrTheOnlyOne) {
    struct Case {
        const char* name;
        std::vector<const char*> lockedFiles;  // private key files kept locked
        std::vector<const char*> loadedFiles;  // files loaded now (public ones, say)
        std::string wanted;
        std::vector<std::optional<std::string>> answers;
        SignerFault fault;
        std::string address;
        std::vector<std::string> choices;
    };
    const std::vector<Case> cases = {
        {"only one, locked: unlocked now", {"alice@example.com#.privrsa"}, {"bob@example.org#.pubrsa"}, "",
         {"alice secret"}, SignerFault::None, "alice@example.com", {}},
        {"named in another case", {"alice@example.com#.privrsa", "bob@example.org#.privrsa"}, {}, "ALICE@example.com",
         {"alice secret"}, SignerFault::None, "alice@example.com", {}},
        {"none named among two", {"alice@example.com#.privrsa", "bob@example.org#.privrsa"}, {}, "", {},
         SignerFault::SeveralOwn, "", {"alice@example.com", "bob@example.org"}},
        {"no private key", {}, {"bob@example.org#.pubrsa"}, "", {}, SignerFault::NoOwnKey, "", {}},
        {"a domain's key is no one's own", {"@example.com#.privrsa"}, {}, "", {}, SignerFault::NoOwnKey, "", {}},
        {"a public key is not one's own", {"alice@example.com#.privrsa"}, {"bob@example.org#.pubrsa"},
         "bob@example.org", {}, SignerFault::NotOwn, "bob@example.org", {}},
        {"cancelled", {"alice@example.com#.privrsa"}, {}, "", {std::nullopt}, SignerFault::StayedLocked,
         "alice@example.com", {}},
    };
    for (const Case& c : cases) {
        Keychain chain;
        ScriptedPrompt prompt(c.answers);
        chain.SetPassphrasePrompt(prompt.Bind());
        for (const char* file : c.lockedFiles) ASSERT_TRUE(chain.AddLockedKeyFile(file, KeyDir() + file)) << c.name;
        for (const char* file : c.loadedFiles) ASSERT_TRUE(chain.LoadKeyFile(file, KeyDir() + file)) << c.name;
        // An empty wanted address means no key is named, so a single private key is chosen only if
        // it is the only one.
        const SignerChoice choice = ChooseSigner(chain, c.wanted);
        EXPECT_EQ(choice.fault, c.fault) << c.name;
        EXPECT_EQ(choice.address, c.address) << c.name;
        EXPECT_EQ(choice.choices, c.choices) << c.name;
        // A key is returned exactly when there is no fault, and it is always a private record.
        EXPECT_EQ(choice.key != nullptr, c.fault == SignerFault::None) << c.name;
        EXPECT_TRUE(choice.key == nullptr || choice.key->isPrivate) << c.name;
        // A passphrase is asked only for the key that signs.
        EXPECT_EQ(prompt.asked.size(), c.answers.size()) << c.name;
    }
}

}  // namespace
}  // namespace kalmo
