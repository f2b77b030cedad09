// kalmo export and import as people use them to pass keys on, and what the
// command line does with key folders that someone has tampered with.
#include <gtest/gtest.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "KalmoCliFixture.h"

namespace {

using namespace kalmo::test;

const char* const kAliceFingerprint = "E321 B52C 57E9 8D5E 4159 0C63 0B4E BA8A FAB7 F02E 8F7B 3E93 0EEE 77CB C26C D1BD";

// The test key file `from` with its "email:" line saying `to`.
std::string Relabelled(const std::string& from, const std::string& to) {
    std::string text = ReadFile(kalmo::test::KeyDir() + from);
    const std::string address = from.substr(0, from.find('#'));
    return text.replace(text.find("email: " + address), 7 + address.size(), "email: " + to);
}

// A public key file for address holding a fresh RSA key of the given size.
std::string FreshPublicKeyFile(const std::string& address, int bits) {
    // EVP_PKEY_Q_keygen yields null if generation fails. The encoder is then left null too, and
    // the function returns an empty string rather than a file.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), EVP_PKEY_free);
    // Asks for only the public half, in PEM text, in the key type's own structure. The bytes can
    // then follow the header lines the way the fixture's public key files hold them.
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        key ? OSSL_ENCODER_CTX_new_for_pkey(key.get(), EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr) : nullptr,
        OSSL_ENCODER_CTX_free);
    unsigned char* pem = nullptr;
    std::size_t length = 0;
    // With pem null, OSSL_ENCODER_to_data allocates the output itself and reports its size in
    // length. A failure ends here with an empty string.
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &pem, &length) != 1) return {};
    // The keyid, owner and email lines come before the PEM block. Only the email line is what the
    // key-folder tests check against the file name.
    std::string text =
        "keyid: 00\nowner: Someone\nemail: " + address + "\n" + std::string(reinterpret_cast<const char*>(pem), length);
    // The buffer was allocated by OpenSSL, so it is released with OPENSSL_free, after its bytes
    // have been copied into text.
    OPENSSL_free(pem);
    return text;
}

// Wraps text as a mail reply would quote it: a greeting, each line prefixed with "> " and ended
// with CRLF, then a signature. Import must find the key inside such quoting.
std::string Quoted(const std::string& text) {
    std::string out = "Hi Bob,\r\n\r\nmy key, as promised:\r\n\r\n";
    std::size_t start = 0;
    // "a\nb\n" becomes "> a\r\n> b\r\n". After the last '\n', start equals the size, so no empty
    // quoted line is added. Empty text gives no quoted lines at all.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out += "> " + text.substr(start, end - start) + "\r\n";
        // On the last line without '\n', end is npos, so substr took the rest and the loop stops.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out + "\r\nAlice\r\n";
}

// ---- export and import -------------------------------------------------------

// Alice exports, the text goes through a mail program, Bob imports it and
// can write to her; importing it again changes nothing.
TEST_F(KalmoCli, ExportedKeyImportedFromAQuotedMail) {
    ASSERT_EQ(Run("export alice@example.com " + KeyDir()), 0) << err;
    const std::string exported = out;
    // Export writes the public key file byte for byte. The later import can therefore be compared
    // against these same bytes.
    EXPECT_EQ(exported, ReadFile(keys / "alice@example.com#.pubrsa"));

    const fs::path bob = dir / "bob";
    fs::create_directories(bob);
    const std::string bobDir = "--keydir " + Quote(bob.string());
    // Bob's folder starts empty and the key arrives wrapped in a quoted mail, not as a bare file.
    ASSERT_EQ(Run("import " + bobDir, Quoted(exported)), 0) << err;
    EXPECT_EQ(out, "Imported the public key for alice@example.com\nowner: Alice Example\nfingerprint: " +
                       std::string(kAliceFingerprint) + "\nfile: " + (bob / "alice@example.com#.pubrsa").string() +
                       "\n");
    EXPECT_EQ(ReadFile(bob / "alice@example.com#.pubrsa"), exported);
    // The imported public key file is written readable by all, 0644.
    EXPECT_EQ(fs::status(bob / "alice@example.com#.pubrsa").permissions(), fs::perms(0644));

    ASSERT_EQ(Run("import " + bobDir + " -i -", exported), 0) << err;
    // rfind with position 0 tests only for the prefix. The same key imported a second time from
    // standard input is reported as present, not as a change.
    EXPECT_EQ(out.rfind("The public key for alice@example.com is already present\n", 0), 0u) << out;

    ASSERT_EQ(Run("encrypt " + bobDir + " -r alice@example.com", "hello Alice"), 0) << err;
    // Encrypting with Bob's imported copy and decrypting with Alice's private key proves the
    // imported key is really hers.
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), out), 0) << err;
    EXPECT_EQ(out, "hello Alice");
}

// With only the private key file, export derives the public key from it
// (asking its passphrase) and writes nothing of the private key.
TEST_F(KalmoCli, ExportFromThePrivateKeyAlone) {
    const fs::path only = dir / "only";
    fs::create_directories(only);
    // The folder holds the private key alone, so export must derive the public key, unlocking it
    // with the passphrase file.
    fs::copy_file(keys / "alice@example.com#.privrsa", only / "alice@example.com#.privrsa");
    const std::string onlyDir = "--keydir " + Quote(only.string());
    // The recipient is given in "Name <address>" form, quoted for the shell. The resulting file
    // must equal the fixture's public key file.
    ASSERT_EQ(Run("export 'Alice <alice@example.com>' -o " + Quote((dir / "alice.txt").string()) + " " + onlyDir + " " +
                  Pass("alice.pass")),
              0)
        << err;
    EXPECT_EQ(ReadFile(dir / "alice.txt"), ReadFile(keys / "alice@example.com#.pubrsa"));

    struct Row {
        const char* name;
        std::string args;
        std::string err;
    };
    const Row rows[] = {
        {"WrongPassphrase", "export alice@example.com " + onlyDir + " " + Pass("wrong.pass"),
         "kalmo: The private key for alice@example.com was not unlocked, so its public key could not be derived.\n"},
        {"NoKey", "export nobody@example.com " + KeyDir(),
         "kalmo: No key for nobody@example.com in the key folder " + keys.string() +
             "; make one with `kalmo keygen` or get one with `kalmo import`\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Run(row.args), 1) << row.name;
        EXPECT_EQ(err, row.err) << row.name;
        EXPECT_TRUE(out.empty()) << row.name;
    }
    // With no address given, export exits 2, apart from the status 1 of the refusals above.
    EXPECT_EQ(Run("export " + KeyDir()), 2);
}

// Every refused import says why on standard error, exits 1, and leaves the
// key folder as it was. The folder is a correspondent's: Alice's public key
// without her private one.
TEST_F(KalmoCli, RefusedImportsWriteNothing) {
    // Without the private key, the folder stands for a correspondent's copy of Alice's public key.
    fs::remove(keys / "alice@example.com#.privrsa");
    struct Row {
        const char* name;
        std::string text;
        std::string args;
        std::vector<std::string> errHolds;
    };
    const Row rows[] = {
        {"PrivateKey",
         ReadFile(keys / "bob@example.org#.privrsa"),
         "",
         {"kalmo: The text holds a PRIVATE key. Nothing was imported.\n", "kalmo:   A private key must never"}},
        {"SmallKey",
         ReadFile(kalmo::test::KeyDir() + "tiny@example.com#.pubrsa"),
         "",
         {"kalmo: The key for tiny@example.com has only 512 bits. Keys under 2048 bits are refused"}},
        {"DifferentKey",
         Relabelled("bob@example.org#.pubrsa", "alice@example.com"),
         " --keydir=.",
         {"kalmo: A different public key for alice@example.com is already in the key folder. Nothing was imported.\n",
          std::string("kalmo:   present:  ") + kAliceFingerprint + "\n", "kalmo:   imported: C45C 2EEE",
          "with --replace"}},
        {"NoKey", "Dear Bob, the key follows.", "", {"kalmo: No public key file was found in the text."}},
    };
    for (const Row& row : rows) {
        const std::vector<std::string> before = {ReadFile(keys / "alice@example.com#.pubrsa")};
        // Rows with empty args pass the fixture's key dir option. Any other row passes the folder
        // as "--keydir" followed by the quoted path.
        const std::string args = row.args.empty() ? KeyDir() : "--keydir " + Quote(keys.string());
        // Each text is wrapped in a quoted mail, so the refusal comes after the key text has been
        // found within it. The NoKey row holds no key at all.
        EXPECT_EQ(Run("import " + args, Quoted(row.text)), 1) << row.name;
        for (const std::string& part : row.errHolds) EXPECT_NE(err.find(part), std::string::npos) << row.name << err;
        EXPECT_TRUE(out.empty()) << row.name;
        // Alice's public key file must be byte for byte what it was before the import.
        EXPECT_EQ(ReadFile(keys / "alice@example.com#.pubrsa"), before[0]) << row.name;
        // The 512-bit key must not land in the folder, even though its address is free there.
        EXPECT_FALSE(fs::exists(keys / "tiny@example.com#.pubrsa")) << row.name;
    }
    // Told what to do, the user replaces the key.
    ASSERT_EQ(Run("import --replace " + KeyDir(), Relabelled("bob@example.org#.pubrsa", "alice@example.com")), 0)
        << err;
    // Only the prefix is checked: "--replace" turns the DifferentKey refusal into a replacement
    // that exits 0.
    EXPECT_EQ(out.rfind("Replaced the public key for alice@example.com\n", 0), 0u) << out;
}

// ---- key folders that were tampered with ----------------------------------------

struct FolderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::string command;                                     // after "kalmo", before --keydir
    int status;
    // Each "DIR/" is replaced with the folder path and a slash before searching stderr.
    std::vector<std::string> errHolds;  // each with "DIR/" for the folder
    bool writesOut;
};
// gtest prints a parameter through this, so a failure shows the case name instead of the key bytes
// and the escape byte held in the files.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class TamperedFolder : public KalmoCli, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(TamperedFolder, IsToldAndNeverMisused) {
    const FolderCase& c = GetParam();
    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    for (const auto& [name, bytes] : c.files) WriteFile(folder / name, bytes);
    // Every case gets "a letter" on standard input, which encrypt reads as the message.
    EXPECT_EQ(Run(c.command + " --keydir " + Quote(folder.string()), "a letter"), c.status) << err;
    for (std::string part : c.errHolds) {
        // part is a copy, so the table keeps its "DIR/" markers. The loop replaces every
        // occurrence, not just the first.
        for (std::size_t at; (at = part.find("DIR/")) != std::string::npos;) part.replace(at, 4, folder.string() + "/");
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n---\n" << err;
    }
    // writesOut says whether the command should produce standard output: a key listing or an
    // encrypted block.
    EXPECT_EQ(!out.empty(), c.writesOut) << out;
    // Standard error must carry no carriage return, whatever bytes the file names hold.
    EXPECT_EQ(err.find('\r'), std::string::npos);
}

std::string Alice() { return ReadFile(kalmo::test::KeyDir() + "alice@example.com#.pubrsa"); }

// Appended after a key file path, this gives the warning printed when a 1024-bit key is loaded.
const std::string kWeakWarning = " holds a key of only 1024 bits; keys under 2048 bits can be broken";
// Appended after a key file path, this gives the warning for an address a message cannot carry.
// Such files are skipped, not used.
const std::string kNotCarried = " is not used: its address holds a character a message cannot name it with";

// Each case is named by its FolderCase name, so test names stay readable without the file
// contents.
INSTANTIATE_TEST_SUITE_P(
    Table, TamperedFolder,
    ::testing::Values(
        // Two keys for one address in different letter case: neither is
        // used, and both files are named in one warning.
        FolderCase{"CaseTwinsPublic",
                   {{"alice@example.com#.pubrsa", Alice()},
                    {"ALICE@example.com#.pubrsa", Relabelled("bob@example.org#.pubrsa", "ALICE@example.com")},
                    {"carol@example.net#.pubrsa", ReadFile(kalmo::test::KeyDir() + "carol@example.net#.pubrsa")}},
                   "encrypt -r alice@example.com",
                   1,
                   {"kalmo: warning: the key files DIR/", "are for one address in different letter case, so neither",
                    "kalmo: no public key for alice@example.com"},
                   false},
        FolderCase{"CaseTwinsPrivate",
                   {{"carol@example.net#.privrsa", ReadFile(kalmo::test::KeyDir() + "carol@example.net#.privrsa")},
                    {"Carol@example.net#.privrsa", Relabelled("@example.com#.privrsa", "Carol@example.net")},
                    {"carol@example.net#.pubrsa", ReadFile(kalmo::test::KeyDir() + "carol@example.net#.pubrsa")}},
                   "keys",
                   0,
                   {"are for one address in different letter case"},
                   true},
        FolderCase{"TooSmallToCarryAMessage",
                   {{"tiny@example.com#.pubrsa", ReadFile(kalmo::test::KeyDir() + "tiny@example.com#.pubrsa")}},
                   "encrypt -r tiny@example.com",
                   1,
                   {"kalmo: warning: the key file DIR/tiny@example.com#.pubrsa holds a key of only 512 bits",
                    "Nothing was encrypted: this recipient's key is too small to carry a message: tiny@example.com, "
                    "512 bits"},
                   false},
        FolderCase{"WeakKeyWarnedWhenLoadedAndWhenUsed",
                   {{"weak@example.com#.pubrsa", FreshPublicKeyFile("weak@example.com", 1024)}},
                   "encrypt -r weak@example.com",
                   0,
                   {"kalmo: warning: the key file DIR/weak@example.com#.pubrsa" + kWeakWarning,
                    "kalmo: warning: Keys under 2048 bits can be broken; this message was encrypted to one all the "
                    "same: weak@example.com, 1024 bits"},
                   true},
        FolderCase{"AddressWithABracket",
                   {{"al]ce@example.com#.pubrsa", Relabelled("alice@example.com#.pubrsa", "al]ce@example.com")}},
                   "encrypt -r al]ce@example.com",
                   1,
                   {"kalmo: warning: the key file DIR/al]ce@example.com#.pubrsa" + kNotCarried},
                   false},
        FolderCase{"AddressWithAColon",
                   {{"a:b@example.com#.pubrsa", Relabelled("alice@example.com#.pubrsa", "a:b@example.com")}},
                   "keys",
                   0,
                   {"DIR/a:b@example.com#.pubrsa" + kNotCarried},
                   false},
        FolderCase{"AddressWithABlank",
                   {{"a b@example.com#.pubrsa", Relabelled("alice@example.com#.pubrsa", "a b@example.com")}},
                   "keys",
                   0,
                   {"DIR/a b@example.com#.pubrsa" + kNotCarried},
                   false},
        FolderCase{
            "AddressWithAnEscape", {{"a\x1b[2Jb@example.com#.pubrsa", Alice()}}, "keys", 0, {kNotCarried}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
