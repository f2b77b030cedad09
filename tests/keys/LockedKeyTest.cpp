// Private key files kept locked until a lookup names their address.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "keys/KeyFileDirectory.h"
#include "platform/AsciiText.h"

namespace kalmo {
namespace {

using test::KeyDir;
using test::ScriptedPrompt;

// These are the key texts the prompt is shown for alice's and bob's private keys. prompt.asked is
// compared with them.
const std::string kAlice = "Alice Example <alice@example.com>";
const std::string kBob = "Bob Example <bob@example.org>";

// alice's and bob's private key files locked, carol's public key loaded.
void Prepare(Keychain& chain, ScriptedPrompt& prompt) {
    // Registering a file as locked must not read it or prompt. The final assert checks that
    // nothing was asked while preparing.
    chain.SetPassphrasePrompt(prompt.Bind());
    for (const char* file : {"alice@example.com#.privrsa", "bob@example.org#.privrsa"})
        ASSERT_TRUE(chain.AddLockedKeyFile(file, KeyDir() + file)) << file;
    ASSERT_TRUE(chain.LoadKeyFile("carol@example.net#.pubrsa", KeyDir() + std::string("carol@example.net#.pubrsa")));
    ASSERT_TRUE(prompt.asked.empty());
}

// Each key becomes "address keyText". A key that has not been prompted for yet has an empty
// keyText, which leaves just "address " with a trailing blank.
std::vector<std::string> KeyTexts(const std::vector<LockedKey>& keys) {
    std::vector<std::string> texts;
    for (const LockedKey& key : keys) texts.push_back(key.address + " " + key.keyText);
    return texts;
}

// Each row replays its lookups on a fresh keychain. It then checks the prompts in order, which
// lookups found a private record, and which locked keys TakeNamedLocked reports.
TEST(LockedKeyFiles, ReadOnlyWhenALookupNamesThem) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::vector<std::string> lookups;
        std::vector<std::string> asked;  // the prompts, in order
        std::vector<bool> found;         // per lookup
        std::vector<std::string> named;  // TakeNamedLocked afterwards
    };
    // Take the last row as an example. The first alice lookup gets "not it", is asked again and
    // cancels, so kAlice is asked twice and nothing is found. Bob then unlocks with "bob secret".
    // The second alice lookup asks nothing and fails, because alice was cancelled. Only alice is
    // named, with kAlice as her key text.
    const Case cases[] = {
        {"NamedKeyUnlocksOnce",
         {"alice secret"},
         {"alice@example.com", "ALICE@example.COM"},
         {kAlice},
         {true, true},
         {}},
        {"UnnamedKeysAreNeverRead",
         {},
         {"carol@example.net", "nobody@example.net", "example.org"},
         {},
         {false, false, false},
         {}},
        {"CancelledKeyIsAskedOnceAndNamedOnce",
         {std::nullopt},
         {"bob@example.org", "Bob@Example.org"},
         {kBob},
         {false, false},
         {"bob@example.org " + kBob}},
        {"WrongThenCancelledThenAnotherKey",
         {"not it", std::nullopt, "bob secret"},
         {"alice@example.com", "bob@example.org", "alice@example.com"},
         {kAlice, kAlice, kBob},
         {false, true, false},
         {"alice@example.com " + kAlice}},
    };
    for (const Case& row : cases) {
        Keychain chain;
        ScriptedPrompt prompt(row.answers);
        Prepare(chain, prompt);
        std::vector<bool> found;
        for (const std::string& address : row.lookups) {
            const KeyRecord* record = chain.UnlockPrivateKey(address);
            found.push_back(record != nullptr);
            if (record != nullptr) {
                // A record that is found must be private, and its address must equal the looked-up
                // one ignoring ASCII case.
                EXPECT_TRUE(record->isPrivate && EqualsAsciiNoCase(record->address, address)) << row.name;
            }
        }
        EXPECT_EQ(prompt.asked, row.asked) << row.name;
        EXPECT_EQ(found, row.found) << row.name;
        EXPECT_EQ(KeyTexts(chain.TakeNamedLocked()), row.named) << row.name;
        // TakeNamedLocked empties the list it returns, so a second call right away gives nothing.
        EXPECT_TRUE(chain.TakeNamedLocked().empty()) << row.name;
    }
}

// A key that stayed locked is named again by a later lookup, without asking.
TEST(LockedKeyFiles, AStillLockedKeyIsNamedForEachRunThatNamesIt) {
    Keychain chain;
    ScriptedPrompt prompt({std::nullopt});
    Prepare(chain, prompt);
    // The first lookup uses the one scripted answer, a cancel.
    EXPECT_EQ(chain.UnlockPrivateKey("bob@example.org"), nullptr);
    EXPECT_EQ(chain.TakeNamedLocked().size(), 1u);
    // The second lookup asks nothing, since bob was cancelled. It still puts bob on the named list
    // again, because the take above emptied it.
    EXPECT_EQ(chain.UnlockPrivateKey("bob@example.org"), nullptr);
    EXPECT_EQ(KeyTexts(chain.TakeNamedLocked()), std::vector<std::string>{"bob@example.org " + kBob});
    EXPECT_EQ(prompt.asked.size(), 1u);
}

TEST(LockedKeyFiles, OnlyPrivateKeyFileNamesAreKeptAndForgetDropsThem) {
    Keychain chain;
    ScriptedPrompt prompt({"alice secret"});
    chain.SetPassphrasePrompt(prompt.Bind());
    // A public key file is refused as locked.
    EXPECT_FALSE(chain.AddLockedKeyFile("carol@example.net#.pubrsa", KeyDir() + "carol@example.net#.pubrsa"));
    // A name without the private suffix is refused as well, even though the path points at a real
    // private key file. The name alone decides here.
    EXPECT_FALSE(chain.AddLockedKeyFile("no-suffix", KeyDir() + "alice@example.com#.privrsa"));
    ASSERT_TRUE(chain.AddLockedKeyFile("alice@example.com#.privrsa", KeyDir() + "alice@example.com#.privrsa"));
    // Forget matches the address ignoring case and drops the locked entry. Afterwards the lookup
    // finds nothing to unlock and never prompts.
    chain.Forget("ALICE@example.com", true);
    EXPECT_EQ(chain.UnlockPrivateKey("alice@example.com"), nullptr);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(chain.TakeNamedLocked().empty());
    EXPECT_TRUE(chain.Records().empty());
}

// A locked file that cannot be read was never asked for: it is not named as locked.
TEST(LockedKeyFiles, AFileThatCannotBeReadIsNotNamedAsLocked) {
    Keychain chain;
    ScriptedPrompt prompt;
    chain.SetPassphrasePrompt(prompt.Bind());
    // Adding a locked file does not read it, so a path that does not exist is still accepted.
    ASSERT_TRUE(chain.AddLockedKeyFile("gone@example.com#.privrsa", KeyDir() + "gone@example.com#.privrsa"));
    EXPECT_EQ(chain.UnlockPrivateKey("gone@example.com"), nullptr);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(chain.TakeNamedLocked().empty());
    // The failed read removes the entry from LockedKeys instead of keeping it as locked.
    EXPECT_TRUE(chain.LockedKeys().empty());
}

// Locking returns every unlocked private key to its file: the keychain then
// holds none, public keys stay, and the next lookup asks the passphrase again.
TEST(LockedKeyFiles, LockingFreesUnlockedKeysAndTheNextLookupAsksAgain) {
    Keychain chain;
    // The three answers cover alice's load, bob's unlock, and alice's second unlock after locking.
    ScriptedPrompt prompt({"alice secret", "bob secret", "alice secret"});
    chain.SetPassphrasePrompt(prompt.Bind());
    ASSERT_TRUE(chain.LoadKeyFile("alice@example.com#.privrsa", KeyDir() + "alice@example.com#.privrsa"));
    ASSERT_TRUE(chain.AddLockedKeyFile("bob@example.org#.privrsa", KeyDir() + "bob@example.org#.privrsa"));
    ASSERT_TRUE(chain.LoadKeyFile("carol@example.net#.pubrsa", KeyDir() + "carol@example.net#.pubrsa"));
    ASSERT_NE(chain.UnlockPrivateKey("bob@example.org"), nullptr);
    ASSERT_TRUE(chain.HoldsUnlockedPrivateKey());
    ASSERT_TRUE(chain.LockedKeys().empty());

    // The count of 2 is alice, loaded directly, plus bob, unlocked from his locked file. Carol's
    // public key is not counted.
    EXPECT_EQ(chain.LockPrivateKeys(), 2u);
    EXPECT_FALSE(chain.HoldsUnlockedPrivateKey());
    EXPECT_EQ(chain.FindPrivateKey("alice@example.com"), nullptr);
    ASSERT_EQ(chain.Records().size(), 1u);
    EXPECT_EQ(chain.Records().front().address, "carol@example.net");
    // Both keys come back with an empty key text, in the order alice then bob, as if never
    // prompted for.
    EXPECT_EQ(KeyTexts(chain.LockedKeys()), (std::vector<std::string>{"alice@example.com ", "bob@example.org "}));
    // With no unlocked private key left, a second lock returns 0.
    EXPECT_EQ(chain.LockPrivateKeys(), 0u);

    ASSERT_NE(chain.UnlockPrivateKey("alice@example.com"), nullptr);
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{kAlice, kBob, kAlice}));
    EXPECT_EQ(KeyTexts(chain.LockedKeys()), std::vector<std::string>{"bob@example.org "});
}

// A key cancelled once is asked for again only after AskAgain: one prompt
// per request of the user, however many lookups the request makes.
TEST(LockedKeyFiles, AskAgainLetsACancelledKeyBeAskedOnceMore) {
    Keychain chain;
    ScriptedPrompt prompt({std::nullopt, "bob secret"});
    Prepare(chain, prompt);
    EXPECT_EQ(chain.UnlockPrivateKey("bob@example.org"), nullptr);
    EXPECT_EQ(chain.UnlockPrivateKey("bob@example.org"), nullptr);
    // After the cancel, bob's entry carries his key text kBob, while alice, never asked for, still
    // has an empty one.
    EXPECT_EQ(KeyTexts(chain.LockedKeys()),
              (std::vector<std::string>{"alice@example.com ", "bob@example.org " + kBob}));
    // Cancelled keys become eligible for one more prompt, so the next bob lookup asks again.
    chain.AskAgain();
    EXPECT_NE(chain.UnlockPrivateKey("bob@example.org"), nullptr);
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{kBob, kBob}));
    EXPECT_EQ(KeyTexts(chain.LockedKeys()), std::vector<std::string>{"alice@example.com "});
}

// A key file written since the folder was loaded: with UnlockElseKeepLocked
// a private key whose prompt is cancelled stays, locked; one the folder's
// checks refuse is neither asked for nor kept.
TEST(LockedKeyFiles, ANewKeyFileIsKeptLockedOnlyWhenItPassedTheChecks) {
    // Each row copies alice's private key file under its own name and loads it with LoadNewKeyFile
    // in its mode. It then counts the prompts, checks whether alice's private key ended up
    // unlocked, and lists the addresses left locked.
    struct Case {
        const char* name;
        std::string file;  // copied from alice's private key file
        PrivateKeyFiles mode;
        std::vector<std::optional<std::string>> answers;
        std::size_t asked;
        bool unlocked;
        std::vector<std::string> locked;  // LockedKeys' addresses
    };
    const Case cases[] = {
        {"CancelledKeptLocked",
         "alice@example.com#.privrsa",
         PrivateKeyFiles::UnlockElseKeepLocked,
         {std::nullopt},
         1,
         false,
         {"alice@example.com"}},
        {"AnsweredIsUnlocked",
         "alice@example.com#.privrsa",
         PrivateKeyFiles::UnlockElseKeepLocked,
         {"alice secret"},
         1,
         true,
         {}},
        {"CancelledWithoutKeepingIsGone",
         "alice@example.com#.privrsa",
         PrivateKeyFiles::Unlock,
         {std::nullopt},
         1,
         false,
         {}},
        {"AddressNotCarriedIsRefusedUnasked",
         "al ice@example.com#.privrsa",
         PrivateKeyFiles::UnlockElseKeepLocked,
         {},
         0,
         false,
         {}},
    };
    for (const Case& row : cases) {
        test::ScratchDir dir;
        // Every row copies the same bytes, so only the file name and the mode differ between rows.
        const std::string path = dir.Write(row.file, test::ReadBytes(KeyDir() + "alice@example.com#.privrsa"));
        // Every copy gets owner-only read and write permissions, the same for every row.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        Keychain chain;
        ScriptedPrompt prompt(row.answers);
        chain.SetPassphrasePrompt(prompt.Bind());
        std::vector<std::string> privateAddresses, publicAddresses;
        (void)LoadNewKeyFile(chain, path, privateAddresses, publicAddresses, row.mode);
        EXPECT_EQ(prompt.asked.size(), row.asked) << row.name;
        // Under Unlock, a cancel leaves neither an unlocked key nor a locked entry.
        EXPECT_EQ(chain.FindPrivateKey("alice@example.com") != nullptr, row.unlocked) << row.name;
        std::vector<std::string> locked;
        for (const LockedKey& key : chain.LockedKeys()) locked.push_back(key.address);
        EXPECT_EQ(locked, row.locked) << row.name;
    }
}

}  // namespace
}  // namespace kalmo
