// The passphrase loop of private key files.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "KeyTestSupport.h"

namespace kalmo {
namespace {

using test::AlertRecorder;
using test::KeyDir;
using test::ReadBytes;
using test::ScratchDir;
using test::ScriptedPrompt;

// Each parameter names an encrypted private key file, the passphrase that opens it, and the key
// text the prompt must be shown.
struct EncryptedKey {
    const char* file;
    const char* passphrase;
    const char* keyText;
};

// The parameter is printed by file name in test output.
void PrintTo(const EncryptedKey& c, std::ostream* os) { *os << c.file; }

class EncryptedKeyRetry : public testing::TestWithParam<EncryptedKey> {};

TEST_P(EncryptedKeyRetry, AsksAgainAfterEachWrongPassphraseUntilTheRightOne) {
    const EncryptedKey& c = GetParam();
    AlertRecorder alerts;
    Keychain chain;
    // The second answer is empty and is counted as a wrong attempt. The third has a trailing blank
    // and fails too, so no trimming happens. The key opens on the fourth, and the fifth answer is
    // left unused.
    ScriptedPrompt prompt{{"wrong", "", std::string(c.passphrase) + " ", c.passphrase, "never asked"}};
    chain.SetPassphrasePrompt(prompt.Bind());

    ASSERT_TRUE(chain.LoadKeyFile(c.file, KeyDir() + c.file));
    ASSERT_EQ(prompt.asked.size(), 4u);
    // Every attempt shows the prompt the same key text.
    for (const std::string& keyText : prompt.asked) EXPECT_EQ(keyText, c.keyText);
    EXPECT_TRUE(alerts.alerts.empty());
    ASSERT_EQ(chain.Records().size(), 1u);
    EXPECT_TRUE(chain.Records()[0].isPrivate);
}

// The prompt is told which attempts follow a wrong passphrase, so that it
// can say so; the first attempt for the next key is a first one again.
TEST_P(EncryptedKeyRetry, ThePromptLearnsWhichAttemptsAreRetries) {
    const EncryptedKey& c = GetParam();
    Keychain chain;
    std::vector<bool> retries;
    const std::vector<std::string> answers{"wrong", "also wrong", c.passphrase, "wrong", c.passphrase};
    // This prompt form takes a second argument that says whether the attempt follows a wrong
    // passphrase.
    chain.SetPassphrasePrompt([&](const std::string&, bool retry) -> std::optional<std::string> {
        retries.push_back(retry);
        return answers[retries.size() - 1];
    });
    ASSERT_TRUE(chain.LoadKeyFile(c.file, KeyDir() + c.file));
    ASSERT_TRUE(chain.LoadKeyFile(c.file, KeyDir() + c.file));
    // The first load gives false, true, true: two wrong answers, then the right one. The second
    // load of the same file starts over with false, then true after one wrong answer.
    EXPECT_EQ(retries, (std::vector<bool>{false, true, true, false, true}));
}

TEST_P(EncryptedKeyRetry, NeverOpensWithTheEmptyPassphrase) {
    const EncryptedKey& c = GetParam();
    Keychain chain;
    // Three empty answers are each refused as wrong, so the load never succeeds with an empty
    // passphrase.
    ScriptedPrompt prompt{{"", "", ""}};
    chain.SetPassphrasePrompt(prompt.Bind());
    EXPECT_FALSE(chain.LoadKeyFile(c.file, KeyDir() + c.file));
    EXPECT_EQ(prompt.asked.size(), 4u) << "three empty answers, then the cancel";
    EXPECT_TRUE(chain.Records().empty());
}

TEST_P(EncryptedKeyRetry, CancelEndsTheLoadQuietly) {
    const EncryptedKey& c = GetParam();
    AlertRecorder alerts;
    Keychain chain;
    // The right passphrase comes second but is never asked for. The cancel alone ends the load,
    // with no alert raised.
    ScriptedPrompt prompt{{std::nullopt, c.passphrase}};
    chain.SetPassphrasePrompt(prompt.Bind());
    EXPECT_FALSE(chain.LoadKeyFile(c.file, KeyDir() + c.file));
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_TRUE(chain.Records().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EncryptedKeyRetry,
    testing::Values(EncryptedKey{"alice@example.com#.privrsa", "alice secret", "Alice Example <alice@example.com>"},
                    EncryptedKey{"bob@example.org#.privrsa", "bob secret", "Bob Example <bob@example.org>"}));

// Unencrypted private key files load whatever the answer, empty included, but exactly one prompt
// is still made for each.
TEST(PlainPrivateKey, LoadsWithAnyAnswerButStillAsksOnce) {
    for (const char* answer : {"", "whatever", "alice secret"}) {
        for (const char* file : {"carol@example.net#.privrsa", "@example.com#.privrsa"}) {
            Keychain chain;
            ScriptedPrompt prompt{{answer}};
            chain.SetPassphrasePrompt(prompt.Bind());
            EXPECT_TRUE(chain.LoadKeyFile(file, KeyDir() + file)) << file << " with \"" << answer << '"';
            EXPECT_EQ(prompt.asked.size(), 1u);
        }
    }
}

TEST(PlainPrivateKey, CancelStillRefusesIt) {
    Keychain chain;
    ScriptedPrompt prompt{{std::nullopt}};
    chain.SetPassphrasePrompt(prompt.Bind());
    EXPECT_FALSE(chain.LoadKeyFile("carol@example.net#.privrsa", KeyDir() + "carol@example.net#.privrsa"));
}

TEST(PassphrasePrompt, NoneInstalledOrThrowingCountsAsCancel) {
    Keychain quiet;
    // A keychain with no prompt installed refuses private key files.
    EXPECT_FALSE(quiet.LoadKeyFile("carol@example.net#.privrsa", KeyDir() + "carol@example.net#.privrsa"));
    EXPECT_TRUE(quiet.LoadKeyFile("carol@example.net#.pubrsa", KeyDir() + "carol@example.net#.pubrsa"))
        << "a public key needs no prompt";

    Keychain throwing;
    throwing.SetPassphrasePrompt(
        [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("dialog failed"); });
    // A prompt that throws makes the load return false and leaves no record. The exception does
    // not reach the test.
    EXPECT_FALSE(throwing.LoadKeyFile("carol@example.net#.privrsa", KeyDir() + "carol@example.net#.privrsa"));
    EXPECT_TRUE(throwing.Records().empty());
}

// The file goes away while the dialog is up.
class VanishingKeyFile : public testing::Test {
protected:
    void SetUp() override {
        path = dir.Write(name, ReadBytes(KeyDir() + name));
        // onPrompt is called with the index of the prompt. The first prompt deletes the file while
        // the answer is pending.
        prompt.onPrompt = [this](std::size_t n) {
            if (n == 0) std::filesystem::remove(path);
        };
        chain.SetPassphrasePrompt(prompt.Bind());
    }

    const std::string name = "alice@example.com#.privrsa";
    ScratchDir dir;
    std::string path;
    ScriptedPrompt prompt;
    AlertRecorder alerts;
    Keychain chain;
};

// The first answer is wrong, so the next attempt has to read the file again. That read fails,
// which ends the load with one alert and no second prompt.
TEST_F(VanishingKeyFile, WrongPassphraseThenUnableToAccessTheFile) {
    prompt.answers = {"wrong", "alice secret"};
    EXPECT_FALSE(chain.LoadKeyFile(name, path));
    EXPECT_EQ(prompt.asked.size(), 1u);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "Unable to access key file");
    EXPECT_TRUE(chain.Records().empty());
}

// When the first answer is right, the bytes read before the file was deleted are enough to load
// the key.
TEST_F(VanishingKeyFile, RightPassphraseStillLoadsWhatWasRead) {
    prompt.answers = {"alice secret"};
    EXPECT_TRUE(chain.LoadKeyFile(name, path));
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST(KeyFileReread, SecondAttemptReadsTheFileAgainFromItsFirstByte) {
    // The header lines are checked once; a later attempt hands the whole,
    // re-read file to the PEM reader, which skips them.
    ScratchDir dir;
    const std::string name = "alice@example.com#.privrsa";
    const std::string path = dir.Write(name, ReadBytes(KeyDir() + name));
    Keychain chain;
    ScriptedPrompt prompt{{"wrong", ""}};
    prompt.onPrompt = [&](std::size_t n) {
        // While the first prompt is up, the file is overwritten with carol's unencrypted private
        // key. The second, empty answer therefore opens it.
        if (n == 0) dir.Write(name, ReadBytes(KeyDir() + "carol@example.net#.privrsa"));
    };
    chain.SetPassphrasePrompt(prompt.Bind());
    ASSERT_TRUE(chain.LoadKeyFile(name, path));
    EXPECT_EQ(prompt.asked.size(), 2u);
    // The owner data come from the first reading, the key from the second.
    EXPECT_EQ(chain.Records()[0].owner, "Alice Example");
    Keychain carol;
    carol.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });
    ASSERT_TRUE(carol.LoadKeyFile("carol@example.net#.privrsa", KeyDir() + "carol@example.net#.privrsa"));
    // EVP_PKEY_eq returns 1 when the two keys are equal. This shows the loaded key is carol's,
    // taken from the second reading.
    EXPECT_EQ(EVP_PKEY_eq(chain.Records()[0].key.get(), carol.Records()[0].key.get()), 1);
}

}  // namespace
}  // namespace kalmo
