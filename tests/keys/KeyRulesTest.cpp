// The rules every key and name from outside is held to: the address rule,
// the owner rule, the check of an RSA public key, and what an import does
// with a domain key and with a key for an address whose private key is here.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "KeyTestSupport.h"
#include "keys/KeyAddress.h"
#include "keys/KeyExchange.h"
#include "keys/KeyFileDirectory.h"
#include "keys/PlainText.h"
#include "keys/PublicKey.h"
#include "support/RawRsaKey.h"

namespace kalmo {
namespace {

using test::Bn;
using test::BnHolder;
using test::KeyDir;
using test::ReadBytes;
using test::ScratchDir;

// The name is appended to KeyDir() as it stands, and the bytes come back unchanged, header lines
// included.
std::string Fixture(const char* name) { return ReadBytes(KeyDir() + name); }
// Alice's committed public key, used as the sound key and as the source of a real modulus below.
std::string AlicePublic() { return Fixture("alice@example.com#.pubrsa"); }

// ---- addresses ---------------------------------------------------------------

struct AddressCase {
    // Also the gtest case name, through the name generator at the end of the instantiation, so it
    // must be a valid identifier.
    const char* name;
    std::string address;
    AddressFault fault;
    // Byte offset of the first refused character; other faults carry 0 here and their offset is
    // not compared.
    std::size_t at;        // BadCharacter
    // A piece the fault text must contain: printable marks are quoted, while control and non-ASCII
    // bytes are named by their hex value.
    const char* saysPart;  // in AddressFaultText
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class AddressRule : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressRule, TakesOnlyTheSafeForm) {
    const AddressCase& c = GetParam();
    const AddressCheck check = CheckKeyAddress(c.address);
    EXPECT_EQ(check.fault, c.fault);
    if (c.fault == AddressFault::BadCharacter) {
        // The offset is compared only for BadCharacter, since it is meaningful only for that
        // fault.
        EXPECT_EQ(check.at, c.at);
    }
    // The reason is built from the raw address and the check result, so it can quote the offending
    // character.
    const std::string text = AddressFaultText(c.address, check);
    EXPECT_NE(text.find(c.saysPart), std::string::npos) << text;
    // The reason never carries the character itself when a screen would act on it.
    EXPECT_EQ(CheckPlainText(text).fault, PlainTextFault::None) << text;
}

// The length limit follows from the last two rows: 244 "a" plus "@y" is 246 bytes and passes,
// while 245 plus "@y" is 247 bytes and is refused with a text that mentions 246 bytes. The domain
// takes fewer marks than the local part: "_" passes before the "@" but fails at offset 3 in
// "a@b_c". A second "@" counts as a bad character rather than as a separate fault.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressRule,
    ::testing::Values(AddressCase{"Plain", "alice@example.com", AddressFault::None, 0, ""},
                      AddressCase{"AllowedMarks", "a.b_c+d-e@mail-1.example.org", AddressFault::None, 0, ""},
                      AddressCase{"DomainKey", "@example.com", AddressFault::None, 0, ""},
                      AddressCase{"CommandSubstitution", "x$(touch${IFS}pwned)@y", AddressFault::BadCharacter, 1,
                                  "\"$\""},
                      AddressCase{"Backtick", "x`id`@y", AddressFault::BadCharacter, 1, "\"`\""},
                      AddressCase{"Semicolon", "a;b@y", AddressFault::BadCharacter, 1, "\";\""},
                      AddressCase{"Pipe", "a|b@y", AddressFault::BadCharacter, 1, "\"|\""},
                      AddressCase{"Redirect", "a>b@y", AddressFault::BadCharacter, 1, "\">\""},
                      AddressCase{"Brace", "a@{y}", AddressFault::BadCharacter, 2, "after the \"@\""},
                      AddressCase{"Backslash", "a\\b@y", AddressFault::BadCharacter, 1, "\"\\\""},
                      AddressCase{"Newline", "a@y\nowner: x", AddressFault::BadCharacter, 3, "byte 0x0A"},
                      AddressCase{"Escape", "a\x1b[2J@y", AddressFault::BadCharacter, 1, "byte 0x1B"},
                      AddressCase{"C1Control", "a\xc2\x9b@y", AddressFault::BadCharacter, 1, "byte 0xC2"},
                      AddressCase{"BidiOverride", "a\xe2\x80\xae@y", AddressFault::BadCharacter, 1, "byte 0xE2"},
                      AddressCase{"NonAsciiLetter", "j\xc3\xb6rg@y", AddressFault::BadCharacter, 1, "byte 0xC3"},
                      AddressCase{"SecondAt", "a@b@c", AddressFault::BadCharacter, 3, "\"@\""},
                      AddressCase{"UnderscoreInDomain", "a@b_c", AddressFault::BadCharacter, 3, "\"_\""},
                      AddressCase{"Hash", "a#b@y", AddressFault::BadCharacter, 1, "\"#\""},
                      AddressCase{"Slash", "../x@y", AddressFault::BadCharacter, 2, "\"/\""},
                      AddressCase{"Blank", "al ice@y", AddressFault::BadCharacter, 2, "byte 0x20"},
                      AddressCase{"NoAt", "alice", AddressFault::NoAt, 0, "no \"@\""},
                      AddressCase{"NothingAfterAt", "alice@", AddressFault::EmptyDomain, 0, "nothing follows"},
                      AddressCase{"LeadingDot", "a@.y", AddressFault::EmptyDomainPart, 0, "empty part"},
                      AddressCase{"DoubleDot", "a@y..z", AddressFault::EmptyDomainPart, 0, "empty part"},
                      AddressCase{"Empty", "", AddressFault::Empty, 0, "empty"},
                      AddressCase{"Longest", std::string(244, 'a') + "@y", AddressFault::None, 0, ""},
                      AddressCase{"TooLong", std::string(245, 'a') + "@y", AddressFault::TooLong, 0, "246 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- owners ------------------------------------------------------------------

TEST(OwnerRule, TakesPlainTextOnly) {
    // Keyed by owner text, so two rows with equal text would silently merge into one case. 251
    // one-byte characters pass and 252 fail, and tab and DEL count as control characters.
    const std::map<std::string, OwnerFault> cases = {
        {"Alice Example", OwnerFault::None},
        {"J\xc3\xb6rg M\xc3\xbcller", OwnerFault::None},
        {"\xe5\xb1\xb1\xe7\x94\xb0 \xf0\x9f\x94\x91", OwnerFault::None},  // CJK and a four-byte character
        // Markup is text like any other: it is shown as text, never read.
        {"Alice<br>Fingerprint: FFCB<!--", OwnerFault::None},
        {std::string(251, 'o'), OwnerFault::None},
        {std::string(252, 'o'), OwnerFault::TooLong},
        {"J\xf6rg", OwnerFault::NotUtf8},
        {"A\xc0\xaf"
         "B",
         OwnerFault::NotUtf8},                       // overlong "/"
        {"A\xed\xa0\x80", OwnerFault::NotUtf8},      // a surrogate
        {"A\xf4\x90\x80\x80", OwnerFault::NotUtf8},  // past U+10FFFF
        {"A\xe2\x80", OwnerFault::NotUtf8},          // cut short
        {"Eve\x1b]0;title\x07", OwnerFault::Control},
        {"Eve\tSmith", OwnerFault::Control},
        {"Eve\x7f", OwnerFault::Control},
        {"Eve\xc2\x9b"
         "2J",
         OwnerFault::Control},
        {"Alice \xe2\x80\xae"
         "elpmaxE",
         OwnerFault::BidiFormatting},
        {"Alice \xe2\x81\xa6x", OwnerFault::BidiFormatting},
        {"Alice \xe2\x80\x8f", OwnerFault::BidiFormatting},
        {"Alice \xd8\x9c", OwnerFault::BidiFormatting},
    };
    // The owner bytes are streamed on failure so that the failing row can be identified.
    for (const auto& [owner, fault] : cases) EXPECT_EQ(CheckOwnerName(owner), fault) << owner;
}

// ---- RSA public keys ---------------------------------------------------------

BnHolder AliceModulus() {
    // Returns an empty holder instead of failing when the fixture cannot be read as an RSA public
    // key.
    const EvpPkeyPtr key = ReadRsaPublicKeyBlock(AlicePublic());
    return key ? test::ModulusOf(key.get()) : BnHolder(nullptr, BN_free);
}

// Takes the holder by value, so a temporary from AliceModulus() can be changed in place and passed
// on; the result of BN_mul_word is ignored.
BnHolder Times(BnHolder n, unsigned long word) {
    BN_mul_word(n.get(), word);
    return n;
}

// Alice's modulus is odd, so subtracting 1 gives an even number of the same bit length, and only
// evenness is left to fault.
BnHolder Minus(BnHolder n, unsigned long word) {
    BN_sub_word(n.get(), word);
    return n;
}

// The modulus of a real key of that size (small enough to be made at once).
BnHolder GeneratedModulus(unsigned bits) {
    // EVP_PKEY_Q_keygen returns null on failure, which becomes an empty holder.
    const test::PkeyHolder key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), EVP_PKEY_free);
    return key ? test::ModulusOf(key.get()) : BnHolder(nullptr, BN_free);
}

// An odd exponent of 65 bits.
BnHolder LongExponent() {
    // 1 shifted left by 64 is 2^64, and adding 1 keeps it odd and above three, so its length is
    // the only thing left to fault.
    BnHolder e = Bn(1);
    BN_lshift(e.get(), e.get(), 64);
    BN_add_word(e.get(), 1);
    return e;
}

// One key under test, with its expected fault at each of the three stages where keys are checked.
struct RsaCase {
    const char* name;
    // Factories, so each modulus, including the slow large ones, is built only when its case runs.
    std::function<BnHolder()> n;
    std::function<BnHolder()> e;
    RsaKeyFault fault;  // at import
    RsaKeyFault use;    // before a message is wrapped for a key already in the folder
    RsaKeyFault load;   // when the folder is loaded
};
void PrintTo(const RsaCase& c, std::ostream* os) { *os << c.name; }

class RsaCheck : public ::testing::TestWithParam<RsaCase> {};

TEST_P(RsaCheck, RefusesKeysThatCannotCarryAMessage) {
    const RsaCase& c = GetParam();
    // Built once, so all three stages judge the very same key.
    const BnHolder n = c.n(), e = c.e();
    const test::PkeyHolder key = test::RsaPublicKeyFrom(n.get(), e.get());
    ASSERT_NE(key, nullptr);
    // On a mismatch, the reason text for the import-time result is printed.
    EXPECT_EQ(CheckRsaPublicKey(key.get()), c.fault) << RsaKeyFaultText(CheckRsaPublicKey(key.get()));
    EXPECT_EQ(CheckRsaPublicKey(key.get(), RsaCheckAt::Use), c.use);
    EXPECT_EQ(CheckRsaPublicKey(key.get(), RsaCheckAt::Load), c.load);
}

// The stages differ in strictness: a 1024-bit modulus is refused at import but still used and
// loaded; a modulus times 3 fails the library check at import and use but passes at load; exponent
// 3 passes every stage. 16385 bits is one bit past the 16384-bit limit named in the import text.
INSTANTIATE_TEST_SUITE_P(
    Table, RsaCheck,
    ::testing::Values(
        RsaCase{"Sound", AliceModulus, [] { return Bn(65537); }, RsaKeyFault::None, RsaKeyFault::None,
                RsaKeyFault::None},
        RsaCase{"ExponentThree", AliceModulus, [] { return Bn(3); }, RsaKeyFault::None, RsaKeyFault::None,
                RsaKeyFault::None},
        RsaCase{"ExponentOne", AliceModulus, [] { return Bn(1); }, RsaKeyFault::ExponentBelowThree,
                RsaKeyFault::ExponentBelowThree, RsaKeyFault::ExponentBelowThree},
        RsaCase{"ExponentZero", AliceModulus, [] { return Bn(0); }, RsaKeyFault::ExponentBelowThree,
                RsaKeyFault::ExponentBelowThree, RsaKeyFault::ExponentBelowThree},
        RsaCase{"ExponentTwo", AliceModulus, [] { return Bn(2); }, RsaKeyFault::ExponentEven, RsaKeyFault::ExponentEven,
                RsaKeyFault::ExponentEven},
        RsaCase{"ExponentEven", AliceModulus, [] { return Bn(65538); }, RsaKeyFault::ExponentEven,
                RsaKeyFault::ExponentEven, RsaKeyFault::ExponentEven},
        RsaCase{"ExponentOf65Bits", AliceModulus, LongExponent, RsaKeyFault::ExponentTooLarge,
                RsaKeyFault::ExponentTooLarge, RsaKeyFault::ExponentTooLarge},
        RsaCase{"ModulusEven", [] { return Minus(AliceModulus(), 1); }, [] { return Bn(65537); },
                RsaKeyFault::ModulusEven, RsaKeyFault::ModulusEven, RsaKeyFault::ModulusEven},
        // Odd, and of the right size, but with the factor 3.
        RsaCase{"ModulusWithASmallFactor", [] { return Times(AliceModulus(), 3); }, [] { return Bn(65537); },
                RsaKeyFault::FailsLibraryCheck, RsaKeyFault::FailsLibraryCheck, RsaKeyFault::None},
        RsaCase{"Modulus1024Bits", [] { return GeneratedModulus(1024); }, [] { return Bn(65537); },
                RsaKeyFault::TooSmall, RsaKeyFault::None, RsaKeyFault::None},
        RsaCase{"Modulus16385Bits", [] { return test::RandomModulus(16385, true); }, [] { return Bn(65537); },
                RsaKeyFault::TooLarge, RsaKeyFault::TooLarge, RsaKeyFault::TooLarge},
        RsaCase{"Modulus20000Bits", [] { return test::RandomModulus(20000, true); }, [] { return Bn(65537); },
                RsaKeyFault::TooLarge, RsaKeyFault::TooLarge, RsaKeyFault::TooLarge},
        RsaCase{"Modulus300000Bits", [] { return test::RandomModulus(300000, true); }, [] { return Bn(65537); },
                RsaKeyFault::TooLarge, RsaKeyFault::TooLarge, RsaKeyFault::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

// Every committed key must pass the import check and have the usual exponent, which is why
// importing Alice's key below gives no warning.
TEST(RsaCheck, TheCommittedKeysPass) {
    for (const char* name : {"alice@example.com#.pubrsa", "bob@example.org#.pubrsa", "@example.com#.pubrsa"}) {
        const EvpPkeyPtr key = ReadRsaPublicKeyBlock(Fixture(name));
        ASSERT_NE(key, nullptr) << name;
        EXPECT_EQ(CheckRsaPublicKey(key.get()), RsaKeyFault::None) << name;
        // Each committed key must also have the usual exponent.
        EXPECT_TRUE(HasUsualExponent(key.get())) << name;
    }
}

// ---- what an import does with them -------------------------------------------

// A public key file for address holding the key made of n and e.
std::string KeyText(const std::string& address, const BIGNUM* n, const BIGNUM* e) {
    // Three header lines then the PEM block, with a fixed keyid and owner, so only the address and
    // the key vary.
    const test::PkeyHolder key = test::RsaPublicKeyFrom(n, e);
    return "keyid: 00\nowner: Mallory\nemail: " + address + "\n" + test::RsaPublicPem(key.get());
}

// Each row is imported into a new empty folder without asking for a domain key. The test checks
// the status, that the text begins with the expected reason, and that nothing was written.
TEST(ImportRules, AnUnfitKeyIsRefusedWithTheReason) {
    const BnHolder n = AliceModulus();
    // The rows cover key faults, a refused address, refused owners and an unrequested domain key.
    const struct {
        const char* name;
        std::string text;
        KeyImportStatus status;
        std::string says;
    } rows[] = {
        {"ExponentOne", KeyText("mallory@example.com", n.get(), Bn(1).get()), KeyImportStatus::KeyRefused,
         "The key for mallory@example.com has a public exponent below 3"},
        {"EvenModulus", KeyText("mallory@example.com", Minus(AliceModulus(), 1).get(), Bn(65537).get()),
         KeyImportStatus::KeyRefused, "The key for mallory@example.com has an even modulus"},
        {"Huge", KeyText("mallory@example.com", test::RandomModulus(20000, true).get(), Bn(65537).get()),
         KeyImportStatus::KeyRefused, "The key for mallory@example.com is larger than 16384 bits"},
        {"HostileAddress", KeyText("x$(touch${IFS}pwned)@y", n.get(), Bn(65537).get()), KeyImportStatus::BadAddress,
         "The \"email:\" line holds no usable address: \"x$(touch${IFS}pwned)@y\": it holds the character \"$\""},
        {"OwnerWithAnEscape",
         [] {
             // Replaces the 13 bytes of "Alice Example" in the fixture's header with an owner that
             // holds an escape sequence.
             std::string text = AlicePublic();
             return text.replace(text.find("Alice Example"), 13, "Alice\x1b]0;pwned\x07");
         }(),
         KeyImportStatus::BadOwner, "Nothing was imported: the \"owner:\" line holds a control character."},
        {"OwnerReversed",
         [] {
             // Same replacement, this time with a character that reverses the text after it.
             std::string text = AlicePublic();
             return text.replace(text.find("Alice Example"), 13,
                                 "Alice \xe2\x80\xae"
                                 "elpmaxE");
         }(),
         KeyImportStatus::BadOwner, "Nothing was imported: the \"owner:\" line holds a character that reverses"},
        {"DomainKeyNotAskedFor", Fixture("@example.com#.pubrsa"), KeyImportStatus::DomainKeyNotAsked,
         "The key is for @example.com: a domain key. Nothing was imported, as a domain key must be asked for.\n"
         "A domain key is used for every address of its domain"},
    };
    for (const auto& row : rows) {
        // A new folder for each row, so a file written by one row cannot satisfy or spoil the
        // emptiness check of the next.
        ScratchDir dir;
        const KeyImport import = ImportPublicKey(row.text, dir.Path().string(), false);
        EXPECT_EQ(import.status, row.status) << row.name << ": " << KeyImportText(import);
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(KeyImportText(import).rfind(row.says, 0), 0u) << row.name << ": " << KeyImportText(import);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << row.name;
    }
}

// An exponent of 3 passes every check, so the key is written and a warning is attached instead.
TEST(ImportRules, AnUnusualExponentIsTakenWithAWarning) {
    ScratchDir dir;
    const KeyImport import =
        ImportPublicKey(KeyText("three@example.com", AliceModulus().get(), Bn(3).get()), dir.Path().string(), false);
    ASSERT_EQ(import.status, KeyImportStatus::Imported) << KeyImportText(import);
    EXPECT_EQ(KeyImportWarning(import),
              "the key for three@example.com has an unusual public exponent (not 65537); ask its owner whether it is "
              "the key they made");
    // Alice's key has exponent 65537, so its warning is empty even in a folder that already holds
    // the exponent-3 key.
    EXPECT_EQ(KeyImportWarning(ImportPublicKey(AlicePublic(), dir.Path().string(), false)), "");
}

// The same fixture that was refused above as DomainKeyNotAsked is accepted once the request's
// second field is true.
TEST(ImportRules, ADomainKeyIsTakenWhenAskedFor) {
    ScratchDir dir;
    const KeyImport import =
        ImportPublicKey(Fixture("@example.com#.pubrsa"), dir.Path().string(), KeyImportRequest{false, true});
    EXPECT_EQ(import.status, KeyImportStatus::Imported) << KeyImportText(import);
    // The file is stored under the domain address, with an empty local part.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "@example.com#.pubrsa"));
    // Asking for a domain key changes nothing for a key of one person.
    EXPECT_EQ(ImportPublicKey(AlicePublic(), dir.Path().string(), KeyImportRequest{false, true}).status,
              KeyImportStatus::Imported);
}

// The folder holds Alice's private key only: a public key for her address is
// taken only when it is that key's public half.
TEST(ImportRules, AKeyForMyOwnAddressMustBeMine) {
    // Bob's key file with the first occurrence of his 15-byte address replaced by Alice's, so
    // Bob's key material now claims Alice's address.
    const std::string impostor = [] {
        std::string text = Fixture("bob@example.org#.pubrsa");
        return text.replace(text.find("bob@example.org"), 15, "alice@example.com");
    }();
    struct Row {
        const char* name;
        std::string text;
        // Given to the scripted prompt in order; once the list runs out the prompt cancels.
        std::vector<std::optional<std::string>> answers;
        KeyImportStatus status;
        // Each piece must appear somewhere in the import text.
        std::vector<std::string> says;
    };
    // With the right passphrase, the private key is unlocked and the two fingerprints are shown to
    // differ. With wrong answers and then a cancel, or with a cancel right away, the private key
    // stays locked and nothing is imported. Alice's real public key is imported once her private
    // key is unlocked.
    const Row rows[] = {
        {"Impostor",
         impostor,
         {"alice secret"},
         KeyImportStatus::OwnKeyDiffers,
         {"The key folder holds your private key for alice@example.com, and the imported key is not its public half.",
          "\nyours:    E321 B52C", "\nimported: C45C 2EEE"}},
        {"ImpostorWithTheWrongPassphrase",
         impostor,
         {"wrong", "wrong again"},
         KeyImportStatus::OwnKeyLocked,
         {"The key folder holds your private key for alice@example.com; it was not unlocked"}},
        {"ImpostorAndNoPassphrase", impostor, {}, KeyImportStatus::OwnKeyLocked, {"it was not unlocked"}},
        {"MyOwnKey", AlicePublic(), {"alice secret"}, KeyImportStatus::Imported, {"Imported the public key for"}},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        // Only Alice's private key is present, so a public key for her address must be checked
        // against it.
        dir.Write("alice@example.com#.privrsa", Fixture("alice@example.com#.privrsa"));
        test::ScriptedPrompt prompt(row.answers);
        const KeyImport import =
            ImportPublicKey(row.text, dir.Path().string(), KeyImportRequest{false, false, prompt.Bind()});
        EXPECT_EQ(import.status, row.status) << row.name << ": " << KeyImportText(import);
        for (const std::string& part : row.says)
            EXPECT_NE(KeyImportText(import).find(part), std::string::npos) << row.name << ": " << KeyImportText(import);
        // Ties the file on disk to the reported result: it exists exactly when Written() says a
        // key was stored.
        EXPECT_EQ(std::filesystem::exists(dir.Path() / "alice@example.com#.pubrsa"), import.Written()) << row.name;
    }
}

// ---- the key folder ----------------------------------------------------------

TEST(FolderRules, UnfitKeysAndBadNamesAreNamed) {
    // Three keys that are all readable: one with an even modulus, one with exponent 3, and Alice's
    // key under an address that holds "$", a name that also appears in its file name.
    ScratchDir dir;
    dir.Write("even@example.com#.pubrsa", KeyText("even@example.com", Minus(AliceModulus(), 1).get(), Bn(65537).get()));
    dir.Write("three@example.com#.pubrsa", KeyText("three@example.com", AliceModulus().get(), Bn(3).get()));
    dir.Write("x$(id)@y#.pubrsa", [] {
        std::string text = AlicePublic();
        return text.replace(text.find("alice@example.com"), 17, "x$(id)@y");
    }());
    Keychain chain;
    std::vector<std::string> priv, pub;
    // The loader fills the chain and lists the private and public addresses it took, and returns
    // warnings.
    const KeyFolderLoad load = LoadKeyDirectory(chain, dir.Path().string(), priv, pub);
    std::vector<std::string> told;
    for (const KeyFolderWarning& w : load.warnings) told.push_back(KeyFolderWarningText(w));
    // Warnings name each file by its full path, built as the folder path plus "/" plus the file
    // name.
    const std::string base = dir.Path().string() + "/";
    // The file with the bad address is named first, then the unfit key, then the key with the
    // unusual exponent. The reason for the bad address repeats the address rule's own text.
    EXPECT_EQ(told, (std::vector<std::string>{
                        "the key file " + base +
                            "x$(id)@y#.pubrsa is not used: its address holds a character a message cannot name it "
                            "with: it holds the character \"$\"; before the \"@\" only letters, digits and \". _ + -\" "
                            "may stand",
                        "the key file " + base +
                            "even@example.com#.pubrsa holds a key that cannot carry a message: the key has an even "
                            "modulus, which no RSA key can have",
                        "the key file " + base +
                            "three@example.com#.pubrsa holds a key with an unusual public exponent (not 65537); ask "
                            "its owner whether it is the key they made",
                    }));
    // The unfit key stays loaded, so that a message to it is refused with the reason.
    EXPECT_EQ(pub, (std::vector<std::string>{"even@example.com", "three@example.com"}));
}

}  // namespace
}  // namespace kalmo
