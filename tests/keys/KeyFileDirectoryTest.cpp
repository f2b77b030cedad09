// Listing and loading the key files of a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    std::filesystem::create_directory(dir.Path() / "d#.pubrsa");
    std::filesystem::create_symlink(dir.Path() / "target", dir.Path() / "g#.pubrsa");
    std::filesystem::create_symlink(dir.Path() / "missing", dir.Path() / "h#.pubrsa");
    ASSERT_EQ(mkfifo((dir.Path() / "f#.pubrsa").c_str(), 0600), 0);

    const std::vector<std::string> pub = ListKeyFiles(dir.Path().string(), false);
    EXPECT_EQ(BareNames(pub), (std::vector<std::string>{"B#.pubrsa", "a#.PUBRSA", "b#.pubrsa", "g#.pubrsa"}));
    for (const std::string& p : pub) EXPECT_EQ(std::filesystem::path(p).parent_path(), dir.Path()) << p;
    EXPECT_EQ(BareNames(ListKeyFiles(dir.Path().string() + "/", true)),
              (std::vector<std::string>{"c#.privrsa", "x.PrivRsa"}));
}

TEST(ListKeyFiles, MissingDirectoryGivesNothing) {
    ScratchDir dir;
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
    chain.SetPassphrasePrompt([&](const std::string& keyText) -> std::optional<std::string> {
        asked.push_back(keyText);
        const auto it = passphrases.find(keyText);
        return it == passphrases.end() ? std::string() : it->second;
    });
    std::vector<std::string> privateAddresses = {"kept"};
    std::vector<std::string> publicAddresses;

    const int loaded = LoadKeyDirectory(chain, KeyDir(), privateAddresses, publicAddresses);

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

    EXPECT_EQ(LoadKeyDirectory(chain, KeyDir(), privateAddresses, publicAddresses, false), 5);

    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(privateAddresses.empty());
    EXPECT_EQ(publicAddresses, (std::vector<std::string>{"@example.com", "alice@example.com", "bob@example.org",
                                                         "carol@example.net", "tiny@example.com"}));
    for (const KeyRecord& r : chain.Records()) EXPECT_FALSE(r.isPrivate) << r.address;
}

TEST(LoadKeyDirectory, RefusedAndMisnamedFilesAreSkipped) {
    ScratchDir dir;
    dir.Write("carol@example.net#.PUBRSA", ReadBytes(KeyDir() + "carol@example.net#.pubrsa"));
    dir.Write("dave@example.com#.pubrsa", ReadBytes(KeyDir() + "dave@example.com#.pubrsa"));
    dir.Write("carol@example.net#.privrsa", ReadBytes(KeyDir() + "carol@example.net#.privrsa"));
    Keychain chain;
    chain.SetPassphrasePrompt([](const std::string&) { return std::optional<std::string>(); });
    std::vector<std::string> priv, pub;
    EXPECT_EQ(LoadKeyDirectory(chain, dir.Path().string(), priv, pub), 0);
    EXPECT_TRUE(priv.empty());
    EXPECT_TRUE(pub.empty());
    EXPECT_TRUE(chain.Records().empty());
}

}  // namespace
}  // namespace kalmo
