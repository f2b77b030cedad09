// The window's words for each signature verdict.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/SignatureView.h"
#include "keys/Keychain.h"
#include "support/TestPaths.h"

namespace kalmo {
namespace {

// Each row pairs one SignatureCheck and verified flag with the tone, headline and second line
// ShowSignature must give, and the loop tags any failure with the row's name.
TEST(SignatureView, EachVerdictInTheWindowsWords) {
    Keychain keys;
    // Any passphrase request made while loading gets a fixed answer at once instead of waiting for
    // a person.
    keys.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>("alice secret"); });
    ASSERT_TRUE(keys.LoadKeyFile("alice@example.com#.pubrsa", test::KeyDir() + "alice@example.com#.pubrsa"));
    const std::string fpr = "E321 B52C";
    struct Row {
        const char* name;
        SignatureCheck check;
        // Passed as ShowSignature's third argument; in these rows only the Verified check with it
        // true adds ", verified" to the headline.
        bool verified;
        VerdictLine::Tone tone;
        QString text;
        QString more;
    };
    // The two SignerNotHere rows differ only in the check's last field: when it is true, the
    // address has a key here but not the one that signed, and the sentence changes. Mismatch and
    // the default-constructed check ("not signed") have an empty second line.
    const Row rows[] = {
        {"verified", {SignatureVerdict::Verified, "alice@example.com", fpr, false}, false, VerdictLine::Tone::Good,
         "Signed by Alice Example <alice@example.com>", "Fingerprint of the key that signed: E321 B52C"},
        {"verified and marked", {SignatureVerdict::Verified, "alice@example.com", fpr, false}, true,
         VerdictLine::Tone::Good, "Signed by Alice Example <alice@example.com>, verified",
         "Fingerprint of the key that signed: E321 B52C"},
        {"not here", {SignatureVerdict::SignerNotHere, "bob@example.net", fpr, false}, false,
         VerdictLine::Tone::Caution, "Signed by bob@example.net, whose public key is not here",
         "Fingerprint of the key that signed: E321 B52C"},
        {"another key", {SignatureVerdict::SignerNotHere, "alice@example.com", fpr, true}, false,
         VerdictLine::Tone::Caution,
         "Signed by alice@example.com, but not with the key you have for that address: the sender is not proven",
         "Fingerprint of the key that signed: E321 B52C"},
        {"mismatch", {SignatureVerdict::Mismatch, "", "", false}, false, VerdictLine::Tone::Bad,
         "The signature does not match: the text or its recipients were changed", ""},
        {"not signed", {}, false, VerdictLine::Tone::Neutral, "Not signed: the sender is not proven", ""},
    };
    for (const Row& row : rows) {
        const SignatureShown shown = ShowSignature(row.check, keys, row.verified);
        EXPECT_EQ(shown.tone, row.tone) << row.name;
        EXPECT_EQ(shown.text, row.text) << row.name;
        EXPECT_EQ(shown.more, row.more) << row.name;
    }
}

}  // namespace
}  // namespace kalmo
