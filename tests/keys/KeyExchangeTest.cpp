// Export and import of public key file texts: round trips through what mail
// does to a text, and the refusals, which write nothing.
#include "keys/KeyExchange.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "keys/KeyTexts.h"
#include "keys/PublicKey.h"

namespace kalmo {
namespace {

namespace fs = std::filesystem;
using test::KeyDir;
using test::ReadBytes;
using test::ScratchDir;

// Every file of a directory with its bytes and mode, to see that nothing changed.
std::map<std::string, std::pair<std::string, fs::perms>> Snapshot(const fs::path& dir) {
    // Keyed by bare file name, not full path, so two snapshots of the same folder compare equal;
    // directory_iterator does not descend, and status() follows symbolic links, so a link is
    // recorded with its target's mode.
    std::map<std::string, std::pair<std::string, fs::perms>> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = {ReadBytes(e.path()), e.status().permissions()};
    return files;
}

// Checks the status with EXPECT rather than ASSERT, so a failed export is reported with its
// KeyExportText and the possibly empty text is still returned; the caller's own comparisons then
// fail as well.
std::string Exported(const std::string& dir, const std::string& address,
                     const Keychain::PassphrasePrompt& prompt = nullptr) {
    const KeyExport exported = ExportPublicKey(dir, address, prompt);
    EXPECT_EQ(exported.status, KeyExportStatus::Exported) << KeyExportText(exported);
    return exported.text;
}

// Hands each line to change without its '\n' and drops the '\n', so change alone decides the line
// ending; "a\nb\n" with l + "\r\n" gives "a\r\nb\r\n", and "a\nb" gives the same, because the last
// piece is changed too.
std::string EachLine(const std::string& text, const std::function<std::string(const std::string&)>& change) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // On the last piece end is npos, so end - start is huge and substr simply takes the rest
        // of the text.
        out += change(text.substr(start, end - start));
        // A text ending in '\n' stops here with start equal to size, so no empty last line is
        // passed to change.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// ---- round trips -------------------------------------------------------------

struct WrapCase {
    const char* name;
    // A plain function pointer, so only lambdas without captures fit here.
    std::string (*wrap)(const std::string& exported);
};
// Lets gtest print the case name instead of the bytes of the struct.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<WrapCase> {};

// What one person exports, the other imports from what reached them, and the
// file written is the exported text itself, 0644, with the same fingerprint.
TEST_P(RoundTrip, ImportsWhatWasExported) {
    // Alice's committed key folder holds both her files, so this export reads her public key file
    // and needs no prompt.
    const std::string text = Exported(KeyDir(), "alice@example.com");
    ScratchDir into;
    const KeyImport import = ImportPublicKey(GetParam().wrap(text), into.Path().string(), false);
    ASSERT_EQ(import.status, KeyImportStatus::Imported) << KeyImportText(import);
    // The file is named by the address on the "email:" line plus "#.pubrsa", whatever the wrapping
    // did to the text.
    const fs::path written = into.Path() / "alice@example.com#.pubrsa";
    EXPECT_EQ(import.path, written.string());
    // The bytes written equal the exported text, not the wrapped text received, so quote marks, CR
    // bytes and prose are gone from the file.
    EXPECT_EQ(ReadBytes(written), text);
    EXPECT_EQ(fs::status(written).permissions(), fs::perms(0644));
    EXPECT_EQ(import.address, "alice@example.com");
    EXPECT_EQ(import.owner, "Alice Example");
    EXPECT_EQ(import.bits, 2048);
    EXPECT_EQ(import.fingerprint, "E321 B52C 57E9 8D5E 4159 0C63 0B4E BA8A FAB7 F02E 8F7B 3E93 0EEE 77CB C26C D1BD");
    // Only the key file remains, so whatever the import writes on its way is gone by the time it
    // returns.
    EXPECT_EQ(Snapshot(into.Path()).size(), 1u);  // no temporary file left
    EXPECT_EQ(KeyImportText(import),
              "Imported the public key for alice@example.com\nowner: Alice Example\n"
              "fingerprint: " +
                  import.fingerprint + "\nfile: " + written.string());
}

// Each case is what a mail program or a person might do to the exported text before it reaches the
// importer.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(
        WrapCase{"AsItIs", [](const std::string& t) { return t; }},
        WrapCase{"CrLf", [](const std::string& t) { return EachLine(t, [](auto& l) { return l + "\r\n"; }); }},
        WrapCase{"OldMacCr", [](const std::string& t) { return EachLine(t, [](auto& l) { return l + "\r"; }); }},
        WrapCase{"QuotedByMail",
                 [](const std::string& t) { return EachLine(t, [](auto& l) { return "> " + l + "\r\n"; }); }},
        WrapCase{"QuotedTwice",
                 [](const std::string& t) { return EachLine(t, [](auto& l) { return ">> " + l + "\n"; }); }},
        WrapCase{"QuotedTwiceSpaced",
                 [](const std::string& t) { return EachLine(t, [](auto& l) { return "> > " + l + "  \n"; }); }},
        WrapCase{"InProse",
                 [](const std::string& t) {
                     // The key sits quoted inside a letter with CRLF endings, a bare ">" line
                     // after it and a "-- " signature below, so the importer has to find the key
                     // among other lines.
                     return "Hello Bob,\r\n\r\nhere is my key -- check the fingerprint on the phone:\r\n\r\n" +
                            EachLine(t, [](auto& l) { return "> " + l + "\r\n"; }) + ">\r\n\r\nAlice\r\n-- \r\nsig";
                 }},
        WrapCase{"BlankLinesBetweenHeaderLines",
                 [](const std::string& t) { return EachLine(t, [](auto& l) { return l + "\n\n"; }); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A key held only as a private key file is exported as its public half, the
// same text its public file would give.
TEST(Export, FromThePrivateKeyWhenThereIsNoPublicFile) {
    // The folder holds only the private key file, so the public half must be derived from it.
    ScratchDir dir;
    dir.Write("alice@example.com#.privrsa", ReadBytes(KeyDir() + "alice@example.com#.privrsa"));
    // The first answer is wrong; the second is right, so a wrong passphrase leads to another
    // prompt.
    test::ScriptedPrompt prompt({"wrong", "alice secret"});
    // The address is given in capitals while the file name is lower case, so the file is found
    // regardless of case.
    const KeyExport exported = ExportPublicKey(dir.Path().string(), "ALICE@example.com", prompt.Bind());
    ASSERT_EQ(exported.status, KeyExportStatus::Exported);
    EXPECT_TRUE(exported.fromPrivateKey);
    EXPECT_EQ(exported.text, Exported(KeyDir(), "alice@example.com"));
    // Two prompts: one for each scripted answer, the wrong one and the right one.
    EXPECT_EQ(prompt.asked.size(), 2u);

    // A prompt with no answers cancels at once, so the private key stays locked.
    test::ScriptedPrompt cancel;
    const KeyExport locked = ExportPublicKey(dir.Path().string(), "alice@example.com", cancel.Bind());
    EXPECT_EQ(locked.status, KeyExportStatus::NotUnlocked);
    EXPECT_TRUE(locked.text.empty());
    EXPECT_EQ(KeyExportText(locked),
              "The private key for alice@example.com was not unlocked, so its public key could not be derived.");
}

TEST(Export, RefusedWithoutOneKeyForTheAddress) {
    ScratchDir dir;
    // An empty folder has no key for the address, and with no private file no prompt is needed, so
    // nullptr is passed.
    EXPECT_EQ(ExportPublicKey(dir.Path().string(), "nobody@example.com", nullptr).status, KeyExportStatus::NoKey);
    const std::string alice = ReadBytes(KeyDir() + "alice@example.com#.pubrsa");
    dir.Write("alice@example.com#.pubrsa", alice);
    // The same key under two file names that differ only in case leaves the address ambiguous, and
    // both files are reported.
    dir.Write("Alice@example.com#.pubrsa", alice);
    const KeyExport twice = ExportPublicKey(dir.Path().string(), "alice@example.com", nullptr);
    EXPECT_EQ(twice.status, KeyExportStatus::SameAddressInOtherCase);
    EXPECT_EQ(twice.files.size(), 2u);
}

// ---- refusals ------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::string (*text)();
    KeyImportStatus status;
    // The refusal text is compared only at its start, so later lines may change without breaking
    // the table.
    const char* saysFirst;  // the start of KeyImportText
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::string Fixture(const char* name) { return ReadBytes(KeyDir() + name); }
std::string AlicePublic() { return Fixture("alice@example.com#.pubrsa"); }

// The public key file of from with its "email:" line saying to.
std::string Relabelled(const std::string& from, const std::string& to) {
    std::string text = Fixture((from + "#.pubrsa").c_str());
    return text.replace(text.find("email: " + from), 7 + from.size(), "email: " + to);
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal says why and leaves the folder exactly as it was.
TEST_P(Refusal, WritesNothing) {
    const RefusalCase& c = GetParam();
    ScratchDir dir;
    // Bob's key is already in the folder, so the DifferentKeyPresent case has a file to clash with
    // and every other case has a file that must stay untouched.
    dir.Write("bob@example.org#.pubrsa", Fixture("bob@example.org#.pubrsa"));
    const auto before = Snapshot(dir.Path());
    const KeyImport import = ImportPublicKey(c.text(), dir.Path().string(), false);
    EXPECT_EQ(import.status, c.status);
    EXPECT_FALSE(import.Done());
    // rfind with position 0 only looks for a match at the start, so the result is 0 exactly when
    // the text begins with saysFirst.
    EXPECT_EQ(KeyImportText(import).rfind(c.saysFirst, 0), 0u) << KeyImportText(import);
    // The same names, bytes and modes as before: no file added, changed or removed.
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    ::testing::Values(
        RefusalCase{"PrivateKeyBlock", [] { return Fixture("bob@example.org#.privrsa"); }, KeyImportStatus::PrivateKey,
                    "The text holds a PRIVATE key. Nothing was imported.\nA private key must never be shared"},
        // A public key beside a private one is not taken either: the sender
        // has to learn that the private one went out.
        RefusalCase{"PrivateBesideAPublicKey",
                    [] { return AlicePublic() + "\n" + Fixture("carol@example.net#.privrsa"); },
                    KeyImportStatus::PrivateKey, "The text holds a PRIVATE key."},
        RefusalCase{
            "QuotedPrivateKey",
            [] { return EachLine(Fixture("alice@example.com#.privrsa"), [](auto& l) { return "> " + l + "\n"; }); },
            KeyImportStatus::PrivateKey, "The text holds a PRIVATE key."},
        RefusalCase{"ShortKey", [] { return Fixture("tiny@example.com#.pubrsa"); }, KeyImportStatus::KeyTooSmall,
                    "The key for tiny@example.com has only 512 bits. Keys under 2048 bits are refused"},
        RefusalCase{"DifferentKeyPresent",
                    [] {
                        std::string text = AlicePublic();
                        text.replace(text.find("alice@example.com"), 17, "BOB@example.org");
                        return text;
                    },
                    KeyImportStatus::DifferentKeyPresent,
                    "A different public key for BOB@example.org is already in the key folder. Nothing was imported.\n"
                    "present:  C45C 2EEE"},
        RefusalCase{"NoOwnerLine",
                    [] {
                        std::string text = AlicePublic();
                        // Erases from "owner:" up to "email:", which removes the owner line with
                        // its line feed and leaves only two header lines.
                        return text.erase(text.find("owner:"), text.find("email:") - text.find("owner:"));
                    },
                    KeyImportStatus::BadHeader, "The key block is not preceded by the three lines"},
        RefusalCase{"HeaderLinesOutOfOrder",
                    [] {
                        std::string text = AlicePublic();
                        const std::size_t owner = text.find("owner:");
                        // The owner line is taken with its '\n' and moved in front, giving the
                        // order owner, keyid, email.
                        const std::string ownerLine = text.substr(owner, text.find('\n', owner) + 1 - owner);
                        text.erase(owner, ownerLine.size());
                        return ownerLine + text;
                    },
                    KeyImportStatus::BadHeader, "The key block is not preceded"},
        RefusalCase{"ProseBetweenHeaderAndBlock",
                    [] {
                        std::string text = AlicePublic();
                        // One line of prose now stands between the "email:" line and the BEGIN
                        // line.
                        return text.insert(text.find("-----BEGIN"), "here it comes:\n");
                    },
                    KeyImportStatus::BadHeader, "The key block is not preceded"},
        RefusalCase{"AddressWithABracket",
                    [] {
                        std::string text = AlicePublic();
                        // Replaces the five bytes "alice" with "al]ce", so the address keeps its
                        // '@' but gains a bracket.
                        return text.replace(text.find("alice@"), 5, "al]ce");
                    },
                    KeyImportStatus::BadAddress, "The \"email:\" line holds no usable address: \"al]ce@example.com\""},
        RefusalCase{"NoAddress",
                    [] {
                        std::string text = AlicePublic();
                        // The "email:" line now holds a name without any '@'.
                        return text.replace(text.find("alice@example.com"), 17, "Alice");
                    },
                    KeyImportStatus::BadAddress, "The \"email:\" line holds no usable address"},
        RefusalCase{"SubjectPublicKeyInfo", [] { return Fixture("dave@example.com#.pubrsa"); },
                    KeyImportStatus::NotRsaPublicKey, "The key block is damaged"},
        RefusalCase{"CutShort",
                    [] {
                        std::string text = AlicePublic();
                        // Keeps everything up to the END line, so the block has a BEGIN line but
                        // no END line.
                        return text.substr(0, text.find("-----END"));
                    },
                    KeyImportStatus::NotRsaPublicKey, "The key block is damaged"},
        RefusalCase{"DamagedBase64",
                    [] {
                        std::string text = AlicePublic();
                        // The fifth byte of the base64 body becomes '*', which is not a base64
                        // character.
                        text[text.find("MIIB") + 4] = '*';
                        return text;
                    },
                    KeyImportStatus::NotRsaPublicKey, "The key block is damaged"},
        RefusalCase{"NoKeyAtAll", [] { return std::string("Dear Bob,\nmy key is on its way.\n"); },
                    KeyImportStatus::NoPublicKey, "No public key file was found in the text."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Import, TheSameKeyIsAlreadyPresent) {
    ScratchDir dir;
    // The existing file spells the address with a capital A, and its path is what the import
    // reports back.
    const std::string path = dir.Write("Alice@example.com#.pubrsa", AlicePublic());
    const auto before = Snapshot(dir.Path());
    // Only the first line carries the quote mark; the rest of the text is as exported.
    const KeyImport import = ImportPublicKey("> " + AlicePublic(), dir.Path().string(), false);
    EXPECT_EQ(import.status, KeyImportStatus::AlreadyPresent);
    // Finding the same key counts as done, but nothing is written.
    EXPECT_TRUE(import.Done());
    EXPECT_FALSE(import.Written());
    EXPECT_EQ(import.path, path);
    EXPECT_EQ(KeyImportText(import).rfind("The public key for alice@example.com is already present\n", 0), 0u);
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

// With replace, the new key takes the address's place, and files for the
// address in other letter case go, so that one key stays for it.
TEST(Import, ReplaceLeavesOneFileForTheAddress) {
    ScratchDir dir;
    // The lower-case file for Alice's address holds Bob's key relabelled, so it is a different key
    // from the one imported.
    dir.Write("alice@example.com#.pubrsa", Relabelled("bob@example.org", "alice@example.com"));
    // A second file for the same address in capitals holds Carol's key; replacing must remove it.
    dir.Write("ALICE@EXAMPLE.COM#.pubrsa", Relabelled("carol@example.net", "ALICE@EXAMPLE.COM"));
    dir.Write("alice@example.com#.privrsa", Fixture("alice@example.com#.privrsa"));
    // The folder holds Alice's private key: the key imported is compared with it.
    test::ScriptedPrompt prompt({"alice secret"});
    // The first field asks for replacing; the scripted answer unlocks Alice's private key so the
    // imported key can be compared with it.
    const KeyImport import =
        ImportPublicKey(AlicePublic(), dir.Path().string(), KeyImportRequest{true, false, prompt.Bind()});
    ASSERT_EQ(import.status, KeyImportStatus::Replaced) << KeyImportText(import);
    // The lower-case file is overwritten in place with the imported text.
    EXPECT_EQ(ReadBytes(dir.Path() / "alice@example.com#.pubrsa"), AlicePublic());
    EXPECT_EQ(import.removed, std::vector<std::string>{(dir.Path() / "ALICE@EXAMPLE.COM#.pubrsa").string()});
    // Alice's new public file and her private file remain; the capitals file is gone.
    EXPECT_EQ(Snapshot(dir.Path()).size(), 2u);  // the private key file stays
    EXPECT_FALSE(import.presentFingerprint.empty());
}

TEST(Import, AFolderThatCannotBeWrittenIsNamed) {
    // Root ignores the folder's mode, so the refusal cannot be produced as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    ScratchDir dir;
    // 0555 lets the folder be listed but not written into.
    fs::permissions(dir.Path(), fs::perms(0555));
    const KeyImport import = ImportPublicKey(AlicePublic(), dir.Path().string(), false);
    EXPECT_EQ(import.status, KeyImportStatus::CannotWrite);
    // The message names the target path, checked up to "alice@" at the start.
    EXPECT_EQ(KeyImportText(import).rfind("Cannot write the key file " + (dir.Path() / "alice@").string(), 0), 0u);
}

TEST(Import, HoldsPublicKeyTextIsAQuickLook) {
    // A fully exported text with only its first line quoted is recognised.
    EXPECT_TRUE(HoldsPublicKeyText("> " + AlicePublic()));
    // A bare key block without the three header lines is not enough.
    EXPECT_FALSE(HoldsPublicKeyText("-----BEGIN RSA PUBLIC KEY-----\nMIIB\n"));
    EXPECT_FALSE(HoldsPublicKeyText("--Begin Kalmo 1.1--\r\nabc\r\n--End Kalmo Mail--"));
}

}  // namespace
}  // namespace kalmo
