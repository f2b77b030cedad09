// Listing and loading the key files of a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "keys/KeyFileDirectory.h"

namespace kalmo {
namespace {

using test::KeyDir;
using test::ReadBytes;
using test::ScratchDir;

// Keeps only the last path component, so the tests can compare names without the scratch folder's
// path.
std::vector<std::string> BareNames(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& p : paths) names.push_back(std::filesystem::path(p).filename().string());
    return names;
}

TEST(ListKeyFiles, RegularFilesWithTheExtensionInAnyCaseSortedByName) {
    ScratchDir dir;
    for (const char* name :
         {"b#.pubrsa", "a#.PUBRSA", "B#.pubrsa", "c#.privrsa", "x.PrivRsa", "e#.pubrsa.bak", "pubrsa", "target"}) {
        dir.Write(name, "x");
    }
    // A directory, a FIFO and a dangling link with the right extension are all left out; the link
    // to a regular file is kept.
    std::filesystem::create_directory(dir.Path() / "d#.pubrsa");
    std::filesystem::create_symlink(dir.Path() / "target", dir.Path() / "g#.pubrsa");
    std::filesystem::create_symlink(dir.Path() / "missing", dir.Path() / "h#.pubrsa");
    ASSERT_EQ(mkfifo((dir.Path() / "f#.pubrsa").c_str(), 0600), 0);

    const std::vector<std::string> pub = ListKeyFiles(dir.Path().string(), false);
    // Byte order puts capitals first: "B" sorts before "a" and "b".
    EXPECT_EQ(BareNames(pub), (std::vector<std::string>{"B#.pubrsa", "a#.PUBRSA", "b#.pubrsa", "g#.pubrsa"}));
    // Each result is the directory joined with the bare name.
    for (const std::string& p : pub) EXPECT_EQ(std::filesystem::path(p).parent_path(), dir.Path()) << p;
    // A trailing slash on the directory gives the same private list; true asks for private files.
    EXPECT_EQ(BareNames(ListKeyFiles(dir.Path().string() + "/", true)),
              (std::vector<std::string>{"c#.privrsa", "x.PrivRsa"}));
}

TEST(ListKeyFiles, MissingDirectoryGivesNothing) {
    ScratchDir dir;
    // A missing directory gives an empty list for both kinds, not an exception.
    EXPECT_TRUE(ListKeyFiles((dir.Path() / "missing").string(), false).empty());
    EXPECT_TRUE(ListKeyFiles((dir.Path() / "missing").string(), true).empty());
}

TEST(LoadKeyDirectory, PrivateFilesFirstThenPublicEachInNameOrder) {
    Keychain chain;
    const std::map<std::string, std::string> passphrases = {
        {"Alice Example <alice@example.com>", "alice secret"},
        {"Bob Example <bob@example.org>", "bob secret"},
    };
    std::vector<std::string> asked;
    // The prompt receives "owner <email>" from the header lines; an unknown key gets an empty
    // string, which is an answer and not a cancel.
    chain.SetPassphrasePrompt([&](const std::string& keyText) -> std::optional<std::string> {
        asked.push_back(keyText);
        const auto it = passphrases.find(keyText);
        return it == passphrases.end() ? std::string() : it->second;
    });
    // "kept" stays in front: the loader appends to the vector without clearing it.
    std::vector<std::string> privateAddresses = {"kept"};
    std::vector<std::string> publicAddresses;

    // The committed folder holds six private and six public files; Eve's EC private key and Dave's
    // public key are refused, leaving 10.
    const int loaded = LoadKeyDirectory(chain, KeyDir(), privateAddresses, publicAddresses).loaded;

    // Name order puts "@example.com" first, because '@' sorts before letters.
    const std::vector<std::string> addresses = {"@example.com", "alice@example.com", "bob@example.org",
                                                "carol@example.net", "tiny@example.com"};
    EXPECT_EQ(loaded, 10);
    std::vector<std::string> expectedPrivate = {"kept"};
    expectedPrivate.insert(expectedPrivate.end(), addresses.begin(), addresses.end());
    EXPECT_EQ(privateAddresses, expectedPrivate);
    EXPECT_EQ(publicAddresses, addresses);
    // Every private file that passed its header lines was asked for, the EC one too.
    EXPECT_EQ(asked, (std::vector<std::string>{"Example Domain <@example.com>", "Alice Example <alice@example.com>",
                                               "Bob Example <bob@example.org>", "Carol Example <carol@example.net>",
                                               "Eve Example <eve@example.com>", "Tiny Key <tiny@example.com>"}));
    // Records keep load order: the five private keys first, then the five public ones in the same
    // address order.
    ASSERT_EQ(chain.Records().size(), 10u);
    for (std::size_t i = 0; i < chain.Records().size(); ++i) {
        EXPECT_EQ(chain.Records()[i].isPrivate, i < 5) << i;
        EXPECT_EQ(chain.Records()[i].address, addresses[i % 5]) << i;
    }
}

TEST(LoadKeyDirectory, PublicOnlyNeverTouchesAPrivateFile) {
    Keychain chain;
    int asked = 0;
    chain.SetPassphrasePrompt([&](const std::string&) -> std::optional<std::string> {
        ++asked;
        return std::string();
    });
    std::vector<std::string> privateAddresses;
    std::vector<std::string> publicAddresses;

    // With PrivateKeyFiles::Skip, private files are neither read nor prompted for.
    const KeyFolderLoad load =
        LoadKeyDirectory(chain, KeyDir(), privateAddresses, publicAddresses, PrivateKeyFiles::Skip);
    EXPECT_EQ(load.loaded, 5);
    // Only the small key is named: the private files' modes were not looked at.
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_EQ(load.warnings[0].kind, KeyFolderWarning::Kind::WeakKey);
    // KeyDir() is concatenated with a bare name, so it ends with a separator.
    EXPECT_EQ(load.warnings[0].path, KeyDir() + "tiny@example.com#.pubrsa");

    // The prompt was never called.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(privateAddresses.empty());
    EXPECT_EQ(publicAddresses, (std::vector<std::string>{"@example.com", "alice@example.com", "bob@example.org",
                                                         "carol@example.net", "tiny@example.com"}));
    for (const KeyRecord& r : chain.Records()) EXPECT_FALSE(r.isPrivate) << r.address;
}

TEST(LoadKeyDirectory, RefusedAndMisnamedFilesAreSkipped) {
    ScratchDir dir;
    // The list step accepts the capital extension, but loading refuses it, so Carol's public file
    // still adds nothing.
    dir.Write("carol@example.net#.PUBRSA", ReadBytes(KeyDir() + "carol@example.net#.pubrsa"));
    dir.Write("dave@example.com#.pubrsa", ReadBytes(KeyDir() + "dave@example.com#.pubrsa"));
    dir.Write("carol@example.net#.privrsa", ReadBytes(KeyDir() + "carol@example.net#.privrsa"));
    Keychain chain;
    // Returning no value cancels the prompt, so even Carol's unencrypted private key is refused.
    chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(); });
    std::vector<std::string> priv, pub;
    // Dave's file is refused for its block type, so nothing at all loads.
    EXPECT_EQ(LoadKeyDirectory(chain, dir.Path().string(), priv, pub).loaded, 0);
    EXPECT_TRUE(priv.empty());
    EXPECT_TRUE(pub.empty());
    EXPECT_TRUE(chain.Records().empty());
}

// ---- warnings --------------------------------------------------------------

struct ModeCase {
    const char* name;
    // Only the key's own file is in the folder, so any warning comes from it.
    const char* file;  // a committed key file, copied into a folder of its own
    mode_t mode;
    // True when group or other users can read the file.
    bool warned;  // "other users can read"
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class KeyFileModes : public ::testing::TestWithParam<ModeCase> {};

// A private key that others may read is loaded all the same, with one
// warning that names the file and the command that mends it; a public key
// may be read by anyone.
TEST_P(KeyFileModes, PrivateKeysOpenToOthersAreNamed) {
    const ModeCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Write(c.file, ReadBytes(KeyDir() + c.file));
    // chmod sets the exact mode without the process umask getting in the way.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    Keychain chain;
    // An empty answer unlocks Carol's private key, which has no passphrase.
    chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(""); });  // carol's has none
    std::vector<std::string> priv, pub;
    const KeyFolderLoad load = LoadKeyDirectory(chain, dir.Path().string(), priv, pub);
    // The key loads whether or not a warning is given.
    EXPECT_EQ(load.loaded, 1);
    if (!c.warned) {
        EXPECT_TRUE(load.warnings.empty());
        return;
    }
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_EQ(load.warnings[0].kind, KeyFolderWarning::Kind::PrivateKeyReadableByOthers);
    EXPECT_EQ(load.warnings[0].path, path);
    // The path appears twice: once to name the file, once inside a single-quoted chmod command.
    EXPECT_EQ(KeyFolderWarningText(load.warnings[0]), "other users can read the private key file " + path +
                                                          "; make it yours alone with: chmod 600 '" + path + "'");
}

// Group read (0640) and other read (0604, 0644) both warn; 0600 and 0400 do not, and a public file
// at 0644 never does.
INSTANTIATE_TEST_SUITE_P(Modes, KeyFileModes,
                         ::testing::Values(ModeCase{"Private0600", "carol@example.net#.privrsa", 0600, false},
                                           ModeCase{"Private0400", "carol@example.net#.privrsa", 0400, false},
                                           ModeCase{"Private0640", "carol@example.net#.privrsa", 0640, true},
                                           ModeCase{"Private0604", "carol@example.net#.privrsa", 0604, true},
                                           ModeCase{"Private0644", "carol@example.net#.privrsa", 0644, true},
                                           ModeCase{"Public0644", "carol@example.net#.pubrsa", 0644, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts name the file whole; a quote in the path survives the shell.
TEST(KeyFolderWarningText, NamesTheFile) {
    // A CannotRead warning ends with the system's text for its error number.
    EXPECT_EQ(KeyFolderWarningText({KeyFolderWarning::Kind::CannotRead, "/k/a@b.c#.privrsa", EACCES}),
              std::string("cannot read the key file /k/a@b.c#.privrsa: ") + std::strerror(EACCES));
    // A single quote in the path becomes '\'' so the path stays one word for the shell.
    EXPECT_EQ(KeyFolderWarningText({KeyFolderWarning::Kind::PrivateKeyReadableByOthers, "/it's/a#.privrsa"}),
              "other users can read the private key file /it's/a#.privrsa; make it yours alone with: chmod 600 "
              "'/it'\\''s/a#.privrsa'");
}

// A file that cannot be opened is named and the rest still load. Root opens
// every file, so this needs an ordinary user (the command-line tests run the
// same case as another user).
TEST(LoadKeyDirectory, AFileThatCannotBeReadIsNamed) {
    // Root can open a file of mode 0, so the failure needs an ordinary user.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ScratchDir dir;
    const std::string locked =
        dir.Write("alice@example.com#.pubrsa", ReadBytes(KeyDir() + "alice@example.com#.pubrsa"));
    dir.Write("bob@example.org#.pubrsa", ReadBytes(KeyDir() + "bob@example.org#.pubrsa"));
    // Mode 0 lets no ordinary user open Alice's file.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    Keychain chain;
    std::vector<std::string> priv, pub;
    const KeyFolderLoad load = LoadKeyDirectory(chain, dir.Path().string(), priv, pub);
    // Bob's file still loads after Alice's could not be read.
    EXPECT_EQ(pub, std::vector<std::string>{"bob@example.org"});
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_EQ(load.warnings[0].kind, KeyFolderWarning::Kind::CannotRead);
    EXPECT_EQ(load.warnings[0].path, locked);
    // The warning keeps the errno of the failed open.
    EXPECT_EQ(load.warnings[0].error, EACCES);
}

}  // namespace
}  // namespace kalmo
