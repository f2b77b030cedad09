// Keys and key file names made by an attacker, through the built `kalmo` and
// its shell completion: each is refused or passed over with a clear reason,
// nothing is written, nothing runs, and nothing reaches the terminal raw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KalmoCliFixture.h"
#include "keys/KeyFile.h"
#include "support/RawRsaKey.h"

namespace {

using namespace kalmo::test;

const char* const kAliceFingerprint = "E321 B52C 57E9 8D5E 4159 0C63 0B4E BA8A FAB7 F02E 8F7B 3E93 0EEE 77CB C26C D1BD";

std::string Fixture(const std::string& name) { return ReadFile(kalmo::test::KeyDir() + name); }

// The test key file `from` (an address) with its "email:" line saying `to`
// and its "owner:" line saying `owner` when one is given.
std::string Relabelled(const std::string& from, const std::string& to, const std::string& owner = "") {
    std::string text = Fixture(from + "#.pubrsa");
    text.replace(text.find("email: " + from), 7 + from.size(), "email: " + to);
    if (!owner.empty()) {
        const std::size_t at = text.find("owner: ") + 7;
        text.replace(at, text.find('\n', at) - at, owner);
    }
    return text;
}

BnHolder AliceModulus() {
    const kalmo::EvpPkeyPtr key = kalmo::ReadRsaPublicKeyBlock(Fixture("alice@example.com#.pubrsa"));
    return key ? ModulusOf(key.get()) : BnHolder(nullptr, BN_free);
}

// A public key file for address holding the key made of n and e.
std::string RawKeyFile(const std::string& address, const BnHolder& n, const BnHolder& e) {
    const PkeyHolder key = RsaPublicKeyFrom(n.get(), e.get());
    return "keyid: 00\nowner: Mallory\nemail: " + address + "\n" + RsaPublicPem(key.get());
}

BnHolder EvenModulus() {
    BnHolder n = AliceModulus();
    BN_sub_word(n.get(), 1);
    return n;
}

BnHolder RealModulus(unsigned bits) {
    const PkeyHolder key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)), EVP_PKEY_free);
    return ModulusOf(key.get());
}

// Nothing a terminal acts on: no ESC, no C1 control in either spelling, no
// right-to-left override.
void ExpectNoRawControls(const std::string& text, const std::string& where) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << where << ": " << text;
    EXPECT_EQ(text.find('\x9b'), std::string::npos) << where << ": " << text;
    EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << where << ": " << text;
}

// ---- import -----------------------------------------------------------------------

// Each hostile key text is refused with its reason, exit 1, nothing on
// standard output and nothing in the key folder.
TEST_F(KalmoCli, HostileKeyTextsAreRefused) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> errHolds;
    };
    const Row rows[] = {
        {"ExponentOne",
         RawKeyFile("mallory@example.com", AliceModulus(), Bn(1)),
         {"kalmo: The key for mallory@example.com has a public exponent below 3, which would leave the message "
          "readable to anyone. Nothing was imported.\n"}},
        {"ExponentTwo", RawKeyFile("mallory@example.com", AliceModulus(), Bn(2)), {"has an even public exponent"}},
        {"ExponentEven", RawKeyFile("mallory@example.com", AliceModulus(), Bn(65536)), {"has an even public exponent"}},
        {"ModulusEven", RawKeyFile("mallory@example.com", EvenModulus(), Bn(65537)), {"has an even modulus"}},
        {"Modulus1024Bits", RawKeyFile("mallory@example.com", RealModulus(1024), Bn(65537)), {"has only 1024 bits"}},
        {"Modulus20000Bits",
         RawKeyFile("mallory@example.com", RandomModulus(20000, true), Bn(65537)),
         {"kalmo: The key for mallory@example.com is larger than 16384 bits. Nothing was imported.\n"}},
        {"CommandInTheAddress",
         Relabelled("alice@example.com", "x$(touch${IFS}pwned)@y"),
         {"kalmo: The \"email:\" line holds no usable address: \"x$(touch${IFS}pwned)@y\": it holds the character "
          "\"$\"; before the \"@\" only letters, digits and \". _ + -\" may stand\n"}},
        {"BackticksInTheAddress", Relabelled("alice@example.com", "x`touch pwned`@y"), {"the character \"`\""}},
        {"EscapeInTheAddress", Relabelled("alice@example.com", "x\x1b]0;owned\x07@y"), {"byte 0x1B"}},
        {"C1InTheAddress",
         Relabelled("alice@example.com",
                    "x\xc2\x9b"
                    "2J@y"),
         {"byte 0xC2"}},
        {"TitleSequenceInTheOwner",
         Relabelled("alice@example.com", "alice@example.com", "Alice\x1b]0;owned\x07"),
         {"kalmo: Nothing was imported: the \"owner:\" line holds a control character.\n"}},
        {"OverrideInTheOwner",
         Relabelled("alice@example.com", "alice@example.com",
                    "Alice \xe2\x80\xae"
                    "elpmaxE"),
         {"holds a character that reverses the direction of text"}},
        {"Latin1Owner", Relabelled("alice@example.com", "alice@example.com", "J\xf6rg"), {"is not UTF-8 text"}},
        {"DomainKeyFromAMail",
         Relabelled("@example.com", "@gmail.com"),
         {"kalmo: The key is for @gmail.com: a domain key. Nothing was imported, as a domain key must be asked for.\n",
          "kalmo:   A domain key is used for every address of its domain",
          "kalmo: if the domain's owner gave you this key and you have compared its fingerprint with them, import "
          "again with --domain\n"}},
    };
    const fs::path bob = dir / "bob";
    fs::create_directories(bob);
    for (const Row& row : rows) {
        EXPECT_EQ(Run("import --keydir " + Quote(bob.string()), "Hi,\n\n" + row.text + "\nBye\n"), 1) << row.name;
        for (const std::string& part : row.errHolds) EXPECT_NE(err.find(part), std::string::npos) << row.name << err;
        EXPECT_TRUE(out.empty()) << row.name;
        EXPECT_TRUE(fs::is_empty(bob)) << row.name;
        ExpectNoRawControls(err, row.name);
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// With --domain the domain key is taken; from then on each recipient it
// serves is named when a message is encrypted.
TEST_F(KalmoCli, ADomainKeyIsTakenWhenAskedForAndNamedWhenUsed) {
    const fs::path bob = dir / "bob";
    fs::create_directories(bob);
    const std::string bobDir = "--keydir " + Quote(bob.string());
    ASSERT_EQ(Run("import --domain " + bobDir, Fixture("@example.com#.pubrsa")), 0) << err;
    EXPECT_EQ(out.rfind("Imported the public key for @example.com\n", 0), 0u) << out;
    ASSERT_EQ(Run("import " + bobDir, Fixture("alice@example.com#.pubrsa")), 0) << err;

    ASSERT_EQ(Run("encrypt " + bobDir + " -r alice@example.com -r dave@example.com -r 'Eve <eve@EXAMPLE.com>'", "hi"),
              0)
        << err;
    EXPECT_EQ(err, "kalmo: dave@example.com has no key of its own: it is encrypted to the domain key @example.com\n")
        << "a recipient with a key of its own is not named; one served by the same key as another is named once";

    // A recipient outside the address rule is not served by the domain key.
    EXPECT_EQ(Run("encrypt " + bobDir + " -r 'x\x1b]0;owned\x07$(id)@example.com'", "hi"), 1);
    EXPECT_EQ(err,
              "kalmo: Not a usable key address: \"x\\x1B]0;owned\\x07$(id)@example.com\": it holds the character "
              "byte 0x1B; before the \"@\" only letters, digits and \". _ + -\" may stand\n");
    EXPECT_TRUE(out.empty());
}

// When the folder holds my private key, a public key for my address is taken
// only when it is that key's public half.
TEST_F(KalmoCli, AKeyForMyOwnAddressMustBeMine) {
    const fs::path mine = dir / "mine";
    fs::create_directories(mine);
    fs::copy_file(keys / "alice@example.com#.privrsa", mine / "alice@example.com#.privrsa");
    const std::string mineDir = "--keydir " + Quote(mine.string());
    const std::string impostor = Relabelled("bob@example.org", "alice@example.com");

    EXPECT_EQ(Run("import " + mineDir + " " + Pass("alice.pass"), impostor), 1);
    EXPECT_EQ(
        err,
        "kalmo: The key folder holds your private key for alice@example.com, and the imported key is not its "
        "public half. Nothing was imported.\n"
        "kalmo:   yours:    " +
            std::string(kAliceFingerprint) +
            "\n"
            "kalmo:   imported: C45C 2EEE 9359 6953 84F2 1DC2 50E9 D487 17A2 2BC7 4DDD 24E7 07BD 3CFD 8FAC 0A1D\n");
    EXPECT_EQ(Run("import --replace " + mineDir, impostor), 1);
    EXPECT_NE(err.find("it was not unlocked, so the imported key could not be compared with it"), std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(mine / "alice@example.com#.pubrsa"));

    ASSERT_EQ(Run("import " + mineDir + " " + Pass("alice.pass"), Fixture("alice@example.com#.pubrsa")), 0) << err;
    EXPECT_TRUE(fs::exists(mine / "alice@example.com#.pubrsa"));
}

// ---- key folders --------------------------------------------------------------------

// A key in the folder that cannot carry a message is named with the reason
// when it is loaded, and a message to it is refused: never sent without it.
TEST_F(KalmoCli, AMessageToAnUnfitKeyIsRefused) {
    struct Row {
        const char* name;
        std::string file;
        std::string reason;
    };
    const Row rows[] = {
        {"ExponentOne", RawKeyFile("weak@example.com", AliceModulus(), Bn(1)),
         "has a public exponent below 3, which would leave the message readable to anyone"},
        {"ModulusEven", RawKeyFile("weak@example.com", EvenModulus(), Bn(65537)),
         "has an even modulus, which no RSA key can have"},
        {"Modulus20000Bits", RawKeyFile("weak@example.com", RandomModulus(20000, true), Bn(65537)),
         "is larger than 16384 bits"},
    };
    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    WriteFile(folder / "alice@example.com#.pubrsa", Fixture("alice@example.com#.pubrsa"));
    for (const Row& row : rows) {
        WriteFile(folder / "weak@example.com#.pubrsa", row.file);
        EXPECT_EQ(Run("encrypt --keydir " + Quote(folder.string()) + " -r alice@example.com -r weak@example.com", "hi"),
                  1)
            << row.name;
        EXPECT_NE(err.find("kalmo: warning: the key file " + (folder / "weak@example.com#.pubrsa").string() +
                           " holds a key that cannot carry a message: the key " + row.reason + "\n"),
                  std::string::npos)
            << row.name << err;
        EXPECT_NE(err.find("kalmo: Nothing was encrypted: this recipient's key cannot carry a message: "
                           "weak@example.com: the key " +
                           row.reason + "\n"),
                  std::string::npos)
            << row.name << err;
        EXPECT_TRUE(out.empty()) << row.name;
    }
}

// Owners from key files reach the terminal escaped, column by column.
TEST_F(KalmoCli, KeysLongEscapesWhatTheKeyFilesSay) {
    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    WriteFile(folder / "alice@example.com#.pubrsa",
              Relabelled("alice@example.com", "alice@example.com", "Alice\x1b]0;owned\x07\t\xc2\x9b\xe2\x80\xae!"));
    ASSERT_EQ(Run("keys --long --keydir " + Quote(folder.string())), 0) << err;
    EXPECT_EQ(out, "alice@example.com\tpublic\t2048\t" + std::string(kAliceFingerprint) +
                       "\tAlice\\x1B]0;owned\\x07\\x09\\xC2\\x9B\\xE2\\x80\\xAE!\tunverified\n");
}

// ---- a terminal ---------------------------------------------------------------------

// A pseudo-terminal in raw mode: what is written to its other end arrives
// here byte for byte.
class Terminal {
public:
    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        path = ::ptsname(master);
        const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave >= 0 && ::tcgetattr(slave, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(slave, TCSANOW, &mode);
        }
        if (slave >= 0) ::close(slave);
    }
    ~Terminal() {
        if (master >= 0) ::close(master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& Path() const { return path; }
    // What has arrived so far.
    std::string Read() {
        std::string text;
        pollfd ready{master, POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, 200) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int master = -1;
    std::string path;
};

// A decrypted text, and what import prints, reach a terminal with nothing a
// terminal acts on; to a file the text stays byte for byte.
TEST_F(KalmoCli, ATerminalGetsNothingItWouldObey) {
    Terminal terminal;
    ASSERT_FALSE(terminal.Path().empty());
    const std::string text =
        "Hi \x9b"
        "2J \xc2\x9b"
        "2J \xe2\x80\xae"
        "olleh \x1b]0;owned\x07 caf\xc3\xa9\n";
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", text), 0) << err;
    const std::string block = out;

    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass") + " >" + Quote(terminal.Path()), block), 0) << err;
    EXPECT_EQ(terminal.Read(), "Hi \\x9B2J \\xC2\\x9B2J \\xE2\\x80\\xAEolleh \\x1B]0;owned\\x07 caf\xc3\xa9\n");
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), block), 0) << err;
    EXPECT_EQ(out, text);

    const fs::path bob = dir / "bob";
    fs::create_directories(bob);
    ASSERT_EQ(Run("import --keydir " + Quote(bob.string()) + " >" + Quote(terminal.Path()),
                  Relabelled("alice@example.com", "alice@example.com", "Alice \xc2\x9b\xe2\x81\xa6!")),
              1);
    EXPECT_EQ(terminal.Read(), "");
    ExpectNoRawControls(err, "import");
}

// An unusual public exponent is taken, with a warning.
TEST_F(KalmoCli, AnUnusualExponentIsTakenWithAWarning) {
    const fs::path bob = dir / "bob";
    fs::create_directories(bob);
    ASSERT_EQ(Run("import --keydir " + Quote(bob.string()), RawKeyFile("three@example.com", AliceModulus(), Bn(3))), 0)
        << err;
    EXPECT_EQ(err,
              "kalmo: warning: the key for three@example.com has an unusual public exponent (not 65537); ask its "
              "owner whether it is the key they made\n");
    EXPECT_EQ(out.rfind("Imported the public key for three@example.com\n", 0), 0u) << out;
}

// ---- shell completion ---------------------------------------------------------------

// What the bash completion offers for the words typed, the key folder being
// given with --keydir; run in dir, where a command smuggled in a name would
// leave its mark.
std::string Completions(const fs::path& dir, const fs::path& folder, const std::string& words, int cword) {
    const std::string script = "source " + Quote(std::string(KALMO_COMPLETION_DIR) + "/kalmo.bash") + "; COMP_WORDS=(" +
                               words + "); COMP_CWORD=" + std::to_string(cword) +
                               "; _kalmo; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const std::string cmd = "cd " + Quote(dir.string()) + " && KALMO_FOLDER=" + Quote(folder.string()) +
                            " bash --norc --noprofile -c " + Quote(script) + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

TEST_F(KalmoCli, CompletionNeverRunsAKeyFileName) {
    const fs::path folder = dir / "folder";
    const fs::path work = dir / "work";
    fs::create_directories(folder);
    fs::create_directories(work);
    const std::string key = Fixture("alice@example.com#.pubrsa");
    const char* const hostile[] = {
        "x$(touch${IFS}pwned)@y",
        "x`touch pwned2`@y",
        "a;touch pwned3;@y",
        "a|touch pwned4@y",
        "a\ntouch pwned5\n@y",
        "a$((1+1))@y",
        "a*@y",
        "a\x1b]0;owned\x07@y",
        "al ice@y",
        "a'b@y",
        "a\"b@y",
        "a\\b@y",
    };
    for (const char* name : hostile) WriteFile(folder / (std::string(name) + "#.pubrsa"), key);
    WriteFile(folder / "alice@example.com#.pubrsa", key);
    WriteFile(folder / "alan@example.com#.pubrsa", key);
    WriteFile(folder / "@example.com#.pubrsa", key);
    WriteFile(folder / "bob@example.org#.privrsa", key);

    const std::string keydir = "--keydir \"$KALMO_FOLDER\"";
    struct Row {
        const char* name;
        std::string words;
        int cword;
        std::string offered;
    };
    const Row rows[] = {
        {"EncryptRecipient", "kalmo encrypt " + keydir + " -r ''", 5,
         "@example.com\nalan@example.com\nalice@example.com\n"},
        {"EncryptRecipientPrefix", "kalmo encrypt " + keydir + " -r al", 5, "alan@example.com\nalice@example.com\n"},
        {"ExportAddress", "kalmo export " + keydir + " ''", 4, "@example.com\nalan@example.com\nalice@example.com\n"},
        // The typed prefix is matched literally, not as a pattern.
        {"PrefixIsNoPattern", "kalmo export " + keydir + " 'a*'", 4, "\n"},
        {"HostilePrefix", "kalmo export " + keydir + " 'x$(touch pwned6)'", 4, "\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Completions(work, folder, row.words, row.cword), row.offered) << row.name;
    }
    EXPECT_TRUE(fs::is_empty(work)) << "a name was run";
}

}  // namespace
