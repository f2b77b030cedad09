// Key discovery at start-up: which files beside the program are loaded, in
// which order the passphrases are asked, what the status says, and the
// timer steering that runs it exactly once.
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

#include "app/AppTexts.h"
#include "gui/GuiSupport.h"
#include "widgets/CHoverButton.h"

namespace kalmo {
namespace {

using test::ModalResponder;
using test::ProgramDir;
using test::RunDiscovery;
using test::WaitUntil;

using Strings = std::vector<std::string>;

struct DiscoveryCase {
    const char* name;
    Strings files;        // committed key files copied beside the program
    Strings renamed;      // pairs: committed file, name to give it
    Strings directories;  // directories to make beside the program
    Strings answered;     // addresses whose passphrase the user gives
    const char* status;
    Strings privateAddresses;
    Strings publicAddresses;
    Strings prompts;  // passphrase dialogs, in order
};
void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

const std::map<std::string, std::string> kPassphrases = {
    {"alice@example.com", "alice secret"}, {"bob@example.org", "bob secret"}, {"carol@example.net", ""}};

class DiscoveryOutcome : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryOutcome, LoadsWhatItFindsAndSaysSo) {
    const DiscoveryCase& c = GetParam();
    ProgramDir dir;
    for (const auto& file : c.files) dir.AddKey(file);
    for (std::size_t i = 0; i + 1 < c.renamed.size(); i += 2) dir.AddKey(c.renamed[i], c.renamed[i + 1]);
    for (const auto& name : c.directories) std::filesystem::create_directory(dir.Path() + name);

    ModalResponder responder;
    for (const auto& address : c.answered) responder.passphrases[address] = kPassphrases.at(address);
    MainDialog window(nullptr, dir.Path());
    RunDiscovery(window);

    EXPECT_EQ(window.StatusText()->text().toStdString(), c.status);
    // With keys or without: its dialog says where key files go.
    EXPECT_TRUE(window.Button(MainDialog::ControlId::ShowKeys)->isEnabled());
    EXPECT_EQ(window.StatusText()->toolTip().toStdString(), std::string(kKeyFolderLabel) + dir.Path());
    EXPECT_EQ(window.PrivateKeyAddresses(), c.privateAddresses);
    EXPECT_EQ(window.PublicKeyAddresses(), c.publicAddresses);
    Strings prompts;
    for (const auto& address : c.prompts) prompts.push_back("passphrase:" + address);
    EXPECT_EQ(responder.log, prompts);
    EXPECT_TRUE(window.IsActiveFlag());

    // The keychain holds the private keys first, in the order of their list.
    const auto& records = window.GetKeychain().Records();
    ASSERT_EQ(records.size(), c.privateAddresses.size() + c.publicAddresses.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].isPrivate, i < c.privateAddresses.size()) << "record " << i;
        EXPECT_EQ(records[i].address, i < c.privateAddresses.size() ? c.privateAddresses[i]
                                                                    : c.publicAddresses[i - c.privateAddresses.size()]);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyDiscovery, DiscoveryOutcome,
                         ::testing::Values(DiscoveryCase{"NoKeyFiles", {}, {}, {}, {}, kStatusNoKeysFound, {}, {}, {}},
                                           DiscoveryCase{"PublicOnly",
                                                         {"bob@example.org#.pubrsa", "alice@example.com#.pubrsa"},
                                                         {},
                                                         {},
                                                         {},
                                                         kStatusKeysLoaded,
                                                         {},
                                                         {"alice@example.com", "bob@example.org"},
                                                         {}},
                                           // The key stays, locked: it is a key found.
                                           DiscoveryCase{"PrivatePromptCancelled",
                                                         {"alice@example.com#.privrsa"},
                                                         {},
                                                         {},
                                                         {},
                                                         kStatusKeysLoaded,
                                                         {},
                                                         {},
                                                         {"alice@example.com"}},
                                           // Both passphrases are asked, in name order, before any public key
                                           // is read; the public key of a known address is loaded as well.
                                           DiscoveryCase{"TwoPrivateKeysThenPublic",
                                                         {"bob@example.org#.privrsa", "alice@example.com#.privrsa",
                                                          "carol@example.net#.pubrsa", "alice@example.com#.pubrsa"},
                                                         {},
                                                         {},
                                                         {"alice@example.com", "bob@example.org"},
                                                         kStatusKeysLoaded,
                                                         {"alice@example.com", "bob@example.org"},
                                                         {"alice@example.com", "carol@example.net"},
                                                         {"alice@example.com", "bob@example.org"}},
                                           // A file the keychain refuses (an SPKI public key) is skipped; the
                                           // others still load.
                                           DiscoveryCase{"RefusedFileSkipped",
                                                         {"dave@example.com#.pubrsa", "carol@example.net#.pubrsa"},
                                                         {},
                                                         {},
                                                         {},
                                                         kStatusKeysLoaded,
                                                         {},
                                                         {"carol@example.net"},
                                                         {}},
                                           DiscoveryCase{"DirectoryNamedLikeAKeyFile",
                                                         {},
                                                         {},
                                                         {"x@example.com#.pubrsa", "y@example.com#.privrsa"},
                                                         {},
                                                         kStatusNoKeysFound,
                                                         {},
                                                         {},
                                                         {}},
                                           // Listed despite the capitals, then refused by the name rule.
                                           DiscoveryCase{"SuffixInCapitals",
                                                         {},
                                                         {"carol@example.net#.pubrsa", "carol@example.net#.PUBRSA",
                                                          "carol@example.net#.privrsa", "carol@example.net#.PrivRSA"},
                                                         {},
                                                         {"carol@example.net"},
                                                         kStatusNoKeysFound,
                                                         {},
                                                         {},
                                                         {}}),
                         [](const ::testing::TestParamInfo<DiscoveryCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KeyDiscovery, KeyFilesInTheWorkingDirectoryAreNotFound) {
    ProgramDir program;
    ProgramDir elsewhere;
    elsewhere.AddKey("carol@example.net#.pubrsa");
    elsewhere.AddKey("carol@example.net#.privrsa");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(elsewhere.Path())));

    ModalResponder responder;
    MainDialog window(nullptr, program.Path());
    RunDiscovery(window);
    QDir::setCurrent(previous);

    EXPECT_EQ(window.StatusText()->text().toStdString(), kStatusNoKeysFound);
    EXPECT_TRUE(responder.log.empty());
}

TEST(KeyDiscovery, TicksDuringAPassphraseDialogStartNoSecondScan) {
    ProgramDir dir;
    dir.AddKey("alice@example.com#.privrsa");
    dir.AddKey("bob@example.org#.privrsa");
    ModalResponder responder;
    responder.passphrases = {{"alice@example.com", "alice secret"}, {"bob@example.org", "bob secret"}};
    MainDialog window(nullptr, dir.Path());
    // While each dialog is up, ticks arrive: some delivered at once, and the
    // window's own timer runs on for more than a period.
    responder.whilePassphraseOpen = [&] {
        window.OnTimer();
        window.OnTimer();
        test::RunEventsFor(MainDialog::kTickMs + 200);
    };
    RunDiscovery(window);

    EXPECT_EQ(responder.log, (Strings{"passphrase:alice@example.com", "passphrase:bob@example.org"}));
    EXPECT_EQ(window.PrivateKeyAddresses(), (Strings{"alice@example.com", "bob@example.org"}));
    EXPECT_EQ(window.GetKeychain().Records().size(), 2u);
}

TEST(KeyDiscovery, RunsOnTheSecondTickAboutASecondAfterStart) {
    ProgramDir dir;
    dir.AddKey("carol@example.net#.pubrsa");
    MainDialog window(nullptr, dir.Path());
    window.show();

    // The first tick (10 ms) only re-arms the timer and refreshes the
    // buttons: an empty text box leaves nothing to copy or encrypt.
    ASSERT_TRUE(WaitUntil([&] { return !window.Button(MainDialog::ControlId::Copy)->isEnabled(); }, 500));
    EXPECT_FALSE(window.Button(MainDialog::ControlId::Encrypt)->isEnabled());
    EXPECT_FALSE(window.DiscoveryStarted());
    EXPECT_EQ(window.StatusText()->text().toStdString(), kStatusNoKeysLoaded);

    ASSERT_TRUE(WaitUntil([&] { return window.DiscoveryStarted(); }, 3000));
    EXPECT_EQ(window.StatusText()->text().toStdString(), kStatusKeysLoaded);
    EXPECT_TRUE(window.Button(MainDialog::ControlId::ShowKeys)->isEnabled());

    // Never again: a later tick leaves the lists as they are.
    test::RunEventsFor(MainDialog::kTickMs + 100);
    EXPECT_EQ(window.PublicKeyAddresses(), Strings{"carol@example.net"});
}

// A private key that others may read still loads; the window says so once,
// after the passphrases, in one message that names the file.
TEST(KeyDiscovery, KeyFolderWarningsAreShownOnce) {
    ProgramDir dir;
    dir.AddKey("carol@example.net#.privrsa");
    dir.AddKey("bob@example.org#.privrsa");
    const std::string carol = dir.Path() + "carol@example.net#.privrsa";
    std::filesystem::permissions(carol, std::filesystem::perms(0644));
    ModalResponder responder;
    responder.passphrases = kPassphrases;
    MainDialog window(nullptr, dir.Path());
    RunDiscovery(window);
    window.OnTimer();

    EXPECT_EQ(window.PrivateKeyAddresses(), (Strings{"bob@example.org", "carol@example.net"}));
    EXPECT_EQ(responder.log, (Strings{"passphrase:bob@example.org", "passphrase:carol@example.net",
                                      "message:other users can read the private key file " + carol +
                                          "; make it yours alone with: chmod 600 '" + carol + "'"}));
}

// With no key loaded, Show Keys still opens its dialog, which says where key
// files go.
TEST(KeyDiscovery, WithoutKeysTheDialogTellsWhereTheyGo) {
    ProgramDir dir;
    ModalResponder responder;
    MainDialog window(nullptr, dir.Path());
    RunDiscovery(window);
    ASSERT_EQ(window.StatusText()->text().toStdString(), kStatusNoKeysFound);
    window.OnShowKeys();
    EXPECT_EQ(responder.log, Strings{"keys:|"});
    EXPECT_EQ(responder.keyFolder, dir.Path());
    EXPECT_EQ(responder.keyFolderLine.rfind(kNoKeysKeyFolderLabel, 0), 0u) << responder.keyFolderLine;
}

}  // namespace
}  // namespace kalmo
