// Runs the built `kalmo` binary as a user would, on a copy of the test keys.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KalmoCliFixture.h"
#include "cli/CliTexts.h"
#include "road/RoadMessages.h"
#include "support/TestPaths.h"

namespace {

using namespace kalmo::test;

TEST_F(KalmoCli, RoundTrip) {
    const std::string text = "Dear Alice,\r\nthe keys are under the mat. Grüße!\r\n";
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -r bob@example.org -s ' Plans '", text), 0) << err;
    const std::string block = out;
    EXPECT_EQ(block.rfind("--Begin Kalmo 1.1--\r\n", 0), 0u);
    // One line break after the end line, so that what follows starts a line.
    EXPECT_EQ(block.substr(block.size() - 20), "--End Kalmo Mail--\r\n");
    const std::string seed = ReadFile(dir / "zuviruriv.rnd");
    EXPECT_FALSE(seed.empty());

    WriteFile(dir / "mail.txt", "From: bob\n\n" + block + "\n-- \nbob\n");
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass") + " -i " + Quote((dir / "mail.txt").string()) +
                  " -o " + Quote((dir / "body").string()) + " --subject-out " + Quote((dir / "subject").string())),
              0)
        << err;
    EXPECT_EQ(ReadFile(dir / "body"), text);
    EXPECT_EQ(ReadFile(dir / "subject"), "Plans");
    // Reading draws nothing from the generator, so the seed file stays as it was.
    EXPECT_EQ(ReadFile(dir / "zuviruriv.rnd"), seed);

    // Written to a file, the block is the same bytes as on standard output.
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -o " + Quote((dir / "block").string()), "x"), 0);
    EXPECT_TRUE(out.empty());
    // Every message moves the seed file on, its last write done before the exit.
    const std::string next = ReadFile(dir / "zuviruriv.rnd");
    EXPECT_NE(next, seed);
    EXPECT_EQ(std::count(next.begin(), next.end(), '\n'), 256);
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), ReadFile(dir / "block")), 0) << err;
    EXPECT_EQ(out, "x");
}

// keys lists every key file without asking anything; --check unlocks each
// private key and says per key whether its passphrase was right.
// -S adds the one private key of the key directory that has a public key
// beside it, so the sender reads what was sent; no passphrase is asked.
TEST_F(KalmoCli, ToSelfAddsTheOwnKey) {
    const std::vector<std::string> aliceAndBob{"alice@example.com#.privrsa", "alice@example.com#.pubrsa",
                                               "bob@example.org#.pubrsa"};
    const std::vector<std::string> twoOwn{"alice@example.com#.privrsa", "alice@example.com#.pubrsa",
                                          "bob@example.org#.privrsa", "bob@example.org#.pubrsa"};
    const struct {
        const char* name;
        std::vector<std::string> files;
        const char* args;
        int status;
        const char* told;  // on standard error, when it fails
    } rows[] = {
        {"WithBob", aliceAndBob, "-r bob@example.org -S", 0, ""},
        {"Alone", aliceAndBob, "--to-self", 0, ""},
        {"NamedAlready", aliceAndBob, "-S -r ALICE@example.com", 0, ""},
        {"NoOwnKey", {"bob@example.org#.pubrsa"}, "-S -r bob@example.org", 1, kalmo::cli::kNoOwnKey},
        {"PrivateWithoutPublic", {"eve@example.com#.privrsa", "bob@example.org#.pubrsa"}, "-S", 1, kalmo::cli::kNoOwnKey},
        {"SeveralOwn", twoOwn, "-S", 1, kalmo::cli::kSeveralOwnKeys},
        {"SeveralOneNamed", twoOwn, "-S -r alice@example.com", 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(keys);
        fs::create_directories(keys);
        for (const std::string& file : row.files) {
            fs::copy(kalmo::test::KeyDir() + file, keys);
            fs::permissions(keys / file, file.ends_with(".privrsa") ? fs::perms(0600) : fs::perms(0644));
        }
        ASSERT_EQ(Run("encrypt " + KeyDir() + " " + row.args, "note to self"), row.status) << err;
        if (row.status != 0) {
            EXPECT_NE(err.find(row.told), std::string::npos) << err;
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), out), 0) << err;
        EXPECT_EQ(out, "note to self");
    }
}

TEST_F(KalmoCli, KeysListsWithoutPassphrasesAndChecksOnRequest) {
    // Without --keydir the program's own directory is used.
    for (const auto& e : fs::directory_iterator(keys)) fs::copy(e.path(), dir);
    ASSERT_EQ(Run("keys"), 0) << err;
    EXPECT_EQ(out,
              "@example.com\tprivate\nalice@example.com\tprivate\nbob@example.org\tprivate\n"
              "carol@example.net\tprivate\n@example.com\tpublic\nalice@example.com\tpublic\n"
              "bob@example.org\tpublic\ncarol@example.net\tpublic\n");  // eve's EC key and dave's SPKI block refused

    struct Row {
        const char* name;
        std::string args;
        int status;
        std::string out;
    };
    const Row rows[] = {
        {"RightForAlice", "keys --check " + Pass("alice.pass"), 1,
         "@example.com\tprivate\tok\nalice@example.com\tprivate\tok\nbob@example.org\tprivate\twrong passphrase\n"
         "carol@example.net\tprivate\tok\n"},
        {"WrongForAll", "keys --check " + Pass("wrong.pass"), 1,
         "@example.com\tprivate\tok\nalice@example.com\tprivate\twrong passphrase\n"
         "bob@example.org\tprivate\twrong passphrase\ncarol@example.net\tprivate\tok\n"},
        {"NoWayToAsk", "keys --check", 1,
         "@example.com\tprivate\tok\nalice@example.com\tprivate\tno passphrase given\n"
         "bob@example.org\tprivate\tno passphrase given\ncarol@example.net\tprivate\tok\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Run(row.args + " " + KeyDir()), row.status) << row.name << ": " << err;
        EXPECT_EQ(out.substr(0, out.find("@example.com\tpublic")), row.out) << row.name;
    }
    EXPECT_NE(
        err.find(
            "kalmo: no passphrase could be asked for: without a terminal, use --passphrase-file or --passphrase-fd\n"),
        std::string::npos)
        << err;
}

// keys --long: address, kind, bits, fingerprint, owner and the verified mark,
// tab-separated; a locked private key shows "-" until --check opens it.
TEST_F(KalmoCli, KeysLongGivesSizeFingerprintAndOwner) {
    const std::string alice = "E321 B52C 57E9 8D5E 4159 0C63 0B4E BA8A FAB7 F02E 8F7B 3E93 0EEE 77CB C26C D1BD";
    ASSERT_EQ(Run("keys --long " + KeyDir()), 0) << err;
    EXPECT_NE(out.find("alice@example.com\tpublic\t2048\t" + alice + "\tAlice Example\tunverified\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("alice@example.com\tprivate\t-\t-\tAlice Example\t-\n"), std::string::npos) << out;
    ASSERT_EQ(Run("keys --long --check " + KeyDir() + " " + Pass("alice.pass")), 1) << err;
    EXPECT_NE(out.find("alice@example.com\tprivate\t2048\t" + alice + "\tAlice Example\tunverified\tok\n"),
              std::string::npos)
        << out;
}

TEST_F(KalmoCli, FailuresExitOneWithTheSystemsText) {
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r bob@example.org", "for bob"), 0);
    const std::string forBob = out;

    struct Row {
        const char* name;
        std::string args;
        std::string in;
        std::string errStart;
    };
    const Row rows[] = {
        // Bob's key is there, locked under another passphrase: it is named.
        {"LockedForUs", "decrypt " + KeyDir() + " " + Pass("alice.pass"), forBob,
         "kalmo: the message is for the private key of Bob Example <bob@example.org>, which the passphrase given "
         "does not unlock\n"},
        {"NoBlock", "decrypt " + KeyDir(), "just words", "kalmo: no armoured block found"},
        {"EmptyText", "encrypt " + KeyDir() + " -r alice@example.com", "", "kalmo: Please enter a message to encrypt"},
        {"UnknownRecipient", "encrypt " + KeyDir() + " -r nobody@nowhere.invalid", "x",
         "kalmo: no public key for nobody@nowhere.invalid; get one with `kalmo import`\n"},
        {"MissingInput", "encrypt " + KeyDir() + " -r alice@example.com -i /nonexistent/in", "", "kalmo: cannot read"},
        {"MissingPassFile", "keys --check " + KeyDir() + " --passphrase-file /nonexistent/pass", "",
         "kalmo: cannot read the passphrase file /nonexistent/pass: No such file or directory"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Run(row.args, row.in), 1) << row.name << ": " << err;
        EXPECT_EQ(err.rfind(row.errStart, 0), 0u) << row.name << ": " << err;
        EXPECT_TRUE(out.empty()) << row.name;
    }

    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", std::string(20000, 'z') + "end"), 0);
    std::string damaged = out;
    char& c = damaged[damaged.size() - 100];
    c = (c == 'A') ? 'B' : 'A';
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), damaged), 1);
    EXPECT_EQ(err, std::string("kalmo: Decryption Error\nkalmo: ") + kalmo::kDetailChanged + "\n");
}

// A message whose text held NUL bytes (only a crafted or foreign one) comes
// out as the engine cuts it: the text is written, the user is told, the
// exit status says it is not the text that was sent.
TEST_F(KalmoCli, TextCutAtNulBytesIsWrittenAndFails) {
    const std::string block = ReadFile(kalmo::test::DataDir() + "/messages/nul-bytes.kalmo");
    const std::string cut = ReadFile(kalmo::test::DataDir() + "/messages/nul-bytes.text");
    const fs::path body = dir / "body.txt";
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass") + " -o " + Quote(body.string()), block), 1);
    EXPECT_EQ(err,
              "kalmo: the message's text held NUL bytes and was cut at each of them; what was left of it is "
              "written to " +
                  body.string() + "\n" + kNotSignedLine);
    EXPECT_EQ(ReadFile(body), cut);

    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), block), 1);
    EXPECT_EQ(out, cut);
    EXPECT_NE(err.find("written to standard output"), std::string::npos) << err;

    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"),
                  ReadFile(kalmo::test::DataDir() + "/messages/one-recipient.kalmo")),
              0);
    EXPECT_EQ(err, kNotSignedLine);
}

// A block as a mail reply quotes it, with the line ends of an old editor
// and its dashes, decrypts; a block cut short says so on a line of its own.
TEST_F(KalmoCli, DecryptsAMangledBlockAndTellsACutOne) {
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", "quoted and cut"), 0) << err;
    std::string mangled = "On Monday Bob wrote:\r";
    std::size_t at = 0;
    for (std::size_t end; at < out.size(); at = end + 2) {
        end = std::min(out.find("\r\n", at), out.size());
        std::string line = out.substr(at, end - at);
        if (line.find("Kalmo") != std::string::npos) {
            for (std::size_t dash; (dash = line.find("--")) != std::string::npos;)
                line.replace(dash, 2, "\xE2\x80\x93");
        }
        mangled += "> " + line + "  \r";
    }
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), mangled), 0) << err;
    EXPECT_EQ(out, "quoted and cut");

    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), mangled.substr(0, mangled.size() / 2)), 1);
    EXPECT_EQ(err,
              "kalmo: no armoured block found\nkalmo: The end line \"--End Kalmo Mail--\" is missing: the "
              "block was cut short.\n");
    EXPECT_TRUE(out.empty());
}

// --split writes parts of at most N characters, an empty line between two;
// decrypt joins them in any order among other text and names the missing.
TEST_F(KalmoCli, SplitPartsDecryptInAnyOrder) {
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the letter\r\n";
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com --split=300", text), 0) << err;
    ASSERT_TRUE(out.ends_with("--End Kalmo Mail--\r\n"));
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find("--End Kalmo Mail--", at) + 18;
        parts.push_back(out.substr(at, end - at));
        at = end + (out.compare(end, 4, "\r\n\r\n") == 0 ? 4 : 2);
    }
    ASSERT_GE(parts.size(), 3u);
    const std::string total = std::to_string(parts.size());
    for (std::size_t n = 0; n < parts.size(); ++n) {
        EXPECT_LE(parts[n].size(), 300u) << n;
        EXPECT_EQ(parts[n].rfind("--Begin Kalmo 1.1-part-" + std::to_string(n + 1) + "/" + total + "-", 0), 0u) << n;
    }
    std::string pasted;
    for (std::size_t n = parts.size(); n-- > 0;) pasted += "bob, 10:4" + std::to_string(n) + "\n" + parts[n] + "\n";
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), pasted), 0) << err;
    EXPECT_EQ(out, text);

    std::string missing = parts[0] + "\n";
    for (std::size_t n = 2; n < parts.size(); ++n) missing += parts[n] + "\n";
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), missing), 1);
    EXPECT_EQ(err, "kalmo: Part 2 of " + total + " is missing: paste every part of the message.\n");
    EXPECT_TRUE(out.empty());

    // A block that fits is written whole.
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com --split 16000", "short"), 0) << err;
    EXPECT_EQ(out.rfind("--Begin Kalmo 1.1--\r\n", 0), 0u);
}

TEST_F(KalmoCli, SplitRefusalsWriteNothing) {
    const struct {
        const char* split;
        int status;
        std::string told;
    } rows[] = {
        {"--split 140", 2,
         "kalmo: No parts were made: parts must be at least 141 characters long, to hold their begin and end "
         "lines.\n"},
        {"--split=0", 2,
         "kalmo: No parts were made: parts must be at least 141 characters long, to hold their begin and end "
         "lines.\n"},
        {"--split=-300", 2,
         "kalmo: No parts were made: parts must be at least 141 characters long, to hold their begin and end "
         "lines.\n"},
        {"--split 141", 1,
         "kalmo: No parts were made: the message would need more than 999 parts of 141 characters; choose longer "
         "parts.\n"},
    };
    // Text that does not compress: its block is far longer than 999 parts of 141.
    std::string text;
    std::uint32_t x = 1;
    while (text.size() < 120000) {
        x = x * 1103515245u + 12345u;
        text += static_cast<char>('!' + (x >> 16) % 90);
    }
    for (const auto& row : rows) {
        EXPECT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com " + row.split + " -o " +
                          Quote((dir / "parts").string()),
                      text),
                  row.status)
            << row.split;
        const std::string usage = row.status == 2 ? "kalmo:   Try 'kalmo --help' for the commands and their options.\n" : "";
        EXPECT_EQ(err, row.told + usage) << row.split;
        EXPECT_FALSE(fs::exists(dir / "parts")) << row.split;
    }
}

TEST_F(KalmoCli, UsageErrorsExitTwo) {
    const std::string rows[] = {
        "",
        "frobnicate",
        "encrypt " + KeyDir(),                                   // no recipient
        "encrypt -r alice@example.com -s " + Quote("one\ntwo"),  // subject with a line break
        "encrypt -r alice@example.com -s " + Quote("one\rtwo"),
        "encrypt -r",                    // missing value
        "decrypt -r alice@example.com",  // not a decrypt option
        "keys -i file",                  // not a keys option
        "decrypt in stray",
        "keys --colour",
    };
    for (const std::string& args : rows) {
        EXPECT_EQ(Run(args, "x"), 2) << args;
        EXPECT_EQ(err.rfind("kalmo: ", 0), 0u) << args << ": " << err;
        EXPECT_TRUE(out.empty()) << args;
    }
}

TEST_F(KalmoCli, HelpNamesEveryOption) {
    for (const char* args : {"--help", "encrypt --help", "decrypt -h"}) {
        ASSERT_EQ(Run(args), 0) << args;
        for (const char* option : {"--keydir", "--passphrase-file", "-r", "-s", "-i", "-o", "--subject-out", "keygen",
                                   "keys", "--long", "--check", "export", "import", "--replace"}) {
            EXPECT_NE(out.find(option), std::string::npos) << option;
        }
    }
}

// Text that compresses about as badly as mail does, so that megabytes of
// it make megabytes of armour.
std::string Letter(std::size_t n, std::uint32_t seed = 11) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        const std::size_t word = 2 + rng() % 9;
        for (std::size_t i = 0; i < word; ++i) s += static_cast<char>('a' + rng() % 26);
        s += (rng() % 12 == 0) ? "\r\n" : " ";
    }
    s.resize(n);
    return s;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- the seed file: every run draws a session block of its own -----------

// The session block (otp mask, pad seed, session key) of a block made for
// carol, unwrapped with her private key, which has no passphrase; empty when
// the block holds no entry for her.
std::string SessionBlockForCarol(const std::string& armour) {
    const std::string begin = "--Begin Kalmo 1.1--", end = "--End Kalmo Mail--";
    if (armour.size() < begin.size() + end.size()) return {};
    std::string base64;
    for (char c : armour.substr(begin.size(), armour.size() - begin.size() - end.size()))
        if (c != '\r' && c != '\n') base64 += c;
    std::string bytes(base64.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    if (n < 0) return {};
    bytes.resize(static_cast<std::size_t>(n));

    // Entries "[LENGTH:NAME]" and LENGTH bytes, until the body starts.
    std::string payload;
    for (std::size_t at = 0; payload.empty() && at < bytes.size() && bytes[at] == '[';) {
        const std::size_t colon = bytes.find(':', at), close = bytes.find(']', at);
        if (colon == std::string::npos || close == std::string::npos) return {};
        const std::size_t length = std::stoul(bytes.substr(at + 1, colon - at - 1));
        if (bytes.substr(colon + 1, close - colon - 1) == "carol@example.net")
            payload = bytes.substr(close + 1, length);
        at = close + 1 + length;
    }
    if (payload.empty()) return {};

    std::unique_ptr<BIO, decltype(&BIO_free)> file(
        BIO_new_file((kalmo::test::KeyDir() + "carol@example.net#.privrsa").c_str(), "r"), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        file ? PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::string block(payload.size(), '\0');
    std::size_t size = block.size();
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(block.data()), &size,
                         reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) <= 0 ||
        size < 48)
        return {};
    return block.substr(0, 48);
}

// 256 lines, each a plain decimal and CR LF.
bool WholeSeedFile(const std::string& bytes) {
    std::size_t lines = 0, at = 0;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2, ++lines) {
        if (end == at || bytes.find_first_not_of("0123456789", at) != end) return false;
    }
    return at == bytes.size() && lines == 256;
}

class KalmoSeed : public KalmoCli {
protected:
    // Encrypts a short text to carol; the session block it drew.
    std::string EncryptedBlock() {
        const int rc = Run("encrypt " + KeyDir() + " -r carol@example.net", "the same text");
        EXPECT_EQ(rc, 0) << err;
        return SessionBlockForCarol(out);
    }
    fs::path SeedFile() const { return dir / "zuviruriv.rnd"; }
};

TEST_F(KalmoSeed, RunsStartedTogetherFromOneSeedFileDrawBlocksOfTheirOwn) {
    ASSERT_FALSE(EncryptedBlock().empty());  // a complete seed file to start from
    ASSERT_TRUE(WholeSeedFile(ReadFile(SeedFile())));
    constexpr int kRuns = 6;
    std::string script;
    for (int i = 0; i < kRuns; ++i) {
        const std::string n = std::to_string(i);
        script += Quote(exe.string()) + " encrypt " + KeyDir() + " -r carol@example.net -o " +
                  Quote((dir / ("block" + n)).string()) + " <" + Quote((dir / "stdin").string()) + " 2>" +
                  Quote((dir / ("err" + n)).string()) + " & ";
    }
    WriteFile(dir / "stdin", "the same text");
    ASSERT_EQ(std::system(("setsid -w sh -c " + Quote(script + "wait")).c_str()), 0);

    std::set<std::string> blocks;
    for (int i = 0; i < kRuns; ++i) {
        EXPECT_EQ(ReadFile(dir / ("err" + std::to_string(i))), "") << i;
        const std::string block = SessionBlockForCarol(ReadFile(dir / ("block" + std::to_string(i))));
        ASSERT_EQ(block.size(), 48u) << i;
        blocks.insert(block);
    }
    EXPECT_EQ(blocks.size(), static_cast<std::size_t>(kRuns));
    // The writers raced; one of them left its whole file and no temporary stayed.
    EXPECT_TRUE(WholeSeedFile(ReadFile(SeedFile())));
    for (const std::string& name : Names(dir)) EXPECT_EQ(name.rfind("zuviruriv.rnd.", 0), std::string::npos) << name;
}

TEST_F(KalmoSeed, ARestoredSeedFileGivesANewBlock) {
    ASSERT_FALSE(EncryptedBlock().empty());
    const std::string backup = ReadFile(SeedFile());
    const std::string sent = EncryptedBlock();
    ASSERT_EQ(sent.size(), 48u);
    WriteFile(SeedFile(), backup);
    EXPECT_NE(EncryptedBlock(), sent);
}

// In a directory the program may read but not write (a read-only medium,
// say), every run still draws a block of its own, and says once that the
// seed file stays as it was.
TEST_F(KalmoSeed, ASeedFileThatCannotBeRewrittenWarnsAndStillDiffers) {
    ASSERT_FALSE(EncryptedBlock().empty());
    const std::string before = ReadFile(SeedFile());
    if (::geteuid() == 0) {
        // Root writes anywhere: run as nobody, who may read the file.
        if (!RunAsNobody()) GTEST_SKIP() << "no setpriv to run as another user";
        fs::permissions(SeedFile(), fs::perms::others_read, fs::perm_options::add);
    }
    fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string warning =
        "kalmo: warning: cannot write the seed file " + SeedFile().string() + ": " + std::strerror(EACCES) + "\n";
    std::set<std::string> blocks;
    for (int i = 0; i < 3; ++i) {
        blocks.insert(EncryptedBlock());
        EXPECT_EQ(err, warning);
    }
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks.count(""), 0u);
    EXPECT_EQ(ReadFile(SeedFile()), before);
}

TEST_F(KalmoCli, LongTextThroughFilesAndPipes) {
    const std::string text = Letter(3 << 20);
    WriteFile(dir / "letter.txt", text);
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -s Long -i " + Quote((dir / "letter.txt").string()) +
                  " -o " + Quote((dir / "letter.kalmo").string())),
              0)
        << err;
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(err.empty()) << err;  // no progress line off a terminal
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), "Fwd:\r\n" + ReadFile(dir / "letter.kalmo")), 0)
        << err;
    EXPECT_TRUE(out == text) << "the text differs from byte "
                             << std::mismatch(out.begin(), out.end(), text.begin()).first - out.begin();
    EXPECT_EQ(err, kNotSignedLine);  // no progress line off a terminal

    // A device is written as it is, not replaced.
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass") + " -i " + Quote((dir / "letter.kalmo").string()) +
                  " -o /dev/null --subject-out /dev/null"),
              0)
        << err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A failed run leaves -o and --subject-out files as they were, and no
// temporary file beside them; a run that succeeds replaces them.
TEST_F(KalmoCli, OutputFilesReplacedOnlyOnSuccess) {
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -s Subject", Letter(300000)), 0) << err;
    const std::string block = out;
    std::string damaged = block;
    damaged[damaged.size() - 100] = damaged[damaged.size() - 100] == 'A' ? 'B' : 'A';
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r bob@example.org", "for bob"), 0);
    const std::string forBob = out;

    const fs::path outDir = dir / "out";
    fs::create_directories(outDir);
    const fs::path body = outDir / "body", subject = outDir / "subject", armour = outDir / "armour";
    WriteFile(body, "old body");
    WriteFile(subject, "old subject");
    WriteFile(armour, "old armour");
    const std::string decryptTo = "decrypt " + KeyDir() + " " + Pass("alice.pass") + " -o " + Quote(body.string()) +
                                  " --subject-out " + Quote(subject.string());
    struct Row {
        const char* name;
        std::string args;
        std::string in;
    };
    const Row rows[] = {
        {"DamagedNearTheEnd", decryptTo, damaged},
        {"CutShort", decryptTo, block.substr(0, block.size() / 2) + "\r\n--End Kalmo Mail--"},
        {"NoEndLine", decryptTo, block.substr(0, block.size() - 3)},
        {"NotForUs", decryptTo, forBob},
        {"WrongPassphrase", "decrypt " + KeyDir() + " " + Pass("wrong.pass") + " -o " + Quote(body.string()), block},
        {"EmptyText", "encrypt " + KeyDir() + " -r alice@example.com -o " + Quote(armour.string()), ""},
        {"EncryptToNewFile", "encrypt " + KeyDir() + " -r alice@example.com -o " + Quote((outDir / "new").string()),
         ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Run(row.args, row.in), 1) << row.name << ": " << err;
        EXPECT_EQ(ReadFile(body), "old body") << row.name;
        EXPECT_EQ(ReadFile(subject), "old subject") << row.name;
        EXPECT_EQ(ReadFile(armour), "old armour") << row.name;
        EXPECT_EQ(Names(outDir), (std::vector<std::string>{"armour", "body", "subject"})) << row.name;
    }

    ASSERT_EQ(Run(decryptTo, block), 0) << err;
    EXPECT_EQ(ReadFile(body), Letter(300000));
    EXPECT_EQ(ReadFile(subject), "Subject");
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -o " + Quote(armour.string()), "x"), 0) << err;
    EXPECT_EQ(ReadFile(armour).rfind("--Begin Kalmo 1.1--\r\n", 0), 0u);
    EXPECT_EQ(Names(outDir), (std::vector<std::string>{"armour", "body", "subject"}));
}

// How much of the output the running command has written: the size of the
// file it has open under dir (named or not); -1 while it has none.
long long BytesOpenUnder(pid_t pid, const fs::path& dir) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec)) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (ec || target.string().rfind(dir.string() + "/", 0) != 0) continue;
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0) return st.st_size;
    }
    return -1;
}

// Killed halfway, with part of the text already in its temporary file, the
// command leaves no output file, and nothing another user could read: a
// caught signal removes the temporary file, and one that cannot be caught
// leaves at most a file readable by its owner alone.
TEST_F(KalmoCli, KilledDecryptLeavesNothingReadableByOthers) {
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", Letter(2 << 20)), 0) << err;
    const std::string block = out;
    const std::string exeName = exe.string(), keyDir = keys.string(), pass = (dir / "alice.pass").string();
    const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGPIPE, SIGXFSZ, SIGKILL}) {
        const fs::path outDir = dir / ("out" + std::to_string(sig));
        fs::create_directories(outDir);
        const std::string target = (outDir / "letter").string();
        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
            ::close(input[1]);
            if (::chdir(outDir.c_str()) != 0) ::_exit(126);  // where a core file would land
            ::signal(SIGPIPE, SIG_DFL);                      // ignored here, and an ignored signal stays so across exec
            ::execl(exeName.c_str(), exeName.c_str(), "decrypt", "--keydir", keyDir.c_str(), "--passphrase-file",
                    pass.c_str(), "-o", target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        // Most of the block, then the pipe stays open: the command waits for more.
        const std::string_view head(block.data(), block.size() * 3 / 4);
        for (std::size_t at = 0; at < head.size();) {
            const ssize_t n = ::write(input[1], head.data() + at, head.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        bool written = false;
        for (int i = 0; i < 400 && !written; ++i) {
            written = BytesOpenUnder(child, outDir) > 0;
            if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(input[1]);

        EXPECT_TRUE(written) << sig << ": no part of the text was written before the block ended";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": " << status;
        EXPECT_FALSE(fs::exists(target)) << sig;
        for (const std::string& name : Names(outDir)) {
            EXPECT_EQ(sig, SIGKILL) << "left after signal " << sig << ": " << name;
            EXPECT_EQ(fs::status(outDir / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
        }
    }
    ::signal(SIGPIPE, oldPipe);
}

// ---- where the key files and the seed file live ------------------------------

// keys names its directory first, on standard error, so that its standard
// output stays a list.
TEST_F(KalmoCli, KeysNamesTheKeyDirectoryFirst) {
    ASSERT_EQ(Run("keys " + KeyDir() + " " + Pass("alice.pass")), 0) << err;
    EXPECT_EQ(err, "kalmo: keys are read from " + keys.string() + "\n");
    EXPECT_EQ(out.rfind("@example.com\tprivate\n", 0), 0u) << out;

    // Without --keydir, a portable copy reads its own directory.
    ASSERT_EQ(Run("keys"), 0) << err;
    EXPECT_EQ(err, "kalmo: keys are read from " + dir.string() + "/\n");
}

// A --keydir that names no directory ends every command at once, in one line.
TEST_F(KalmoCli, AKeyDirThatIsNoDirectoryFails) {
    WriteFile(dir / "plain", "x");
    struct Row {
        fs::path path;
        int error;
    };
    for (const Row& row : {Row{dir / "missing", ENOENT}, Row{dir / "plain", ENOTDIR}}) {
        const std::string reason = "--keydir " + row.path.string() + ": " + std::strerror(row.error) + "\n";
        for (const std::string command :
             {"keys", "encrypt -r alice@example.com", "decrypt", "keygen -a new@example.com"}) {
            EXPECT_EQ(Run(command + " --keydir " + Quote(row.path.string()) + " " + Pass("alice.pass"), "text"), 1)
                << command;
            EXPECT_EQ(err, "kalmo: " + reason) << command;
            EXPECT_TRUE(out.empty()) << command;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

std::string OpenToOthers(const fs::path& file) {
    return "kalmo: warning: other users can read the private key file " + file.string() +
           "; make it yours alone with: chmod 600 '" + file.string() + "'\n";
}

// A private key that others may read still loads, with one warning that
// names the file and the command that mends it.
TEST_F(KalmoCli, APrivateKeyOpenToOthersLoadsWithAWarning) {
    const fs::path carol = keys / "carol@example.net#.privrsa";
    fs::permissions(carol, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    ASSERT_EQ(Run("keys " + KeyDir() + " " + Pass("alice.pass")), 0) << err;
    EXPECT_NE(out.find("carol@example.net\tprivate\n"), std::string::npos) << out;
    EXPECT_EQ(err, "kalmo: keys are read from " + keys.string() + "\n" + OpenToOthers(carol));

    // encrypt never opens a private key file; decrypt does, and says so too.
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r carol@example.net", "for carol"), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(Run("decrypt " + KeyDir(), out), 0) << err;
    EXPECT_EQ(out, "for carol");
    EXPECT_EQ(err, OpenToOthers(carol) + kNotSignedLine);
}

// A key file this user cannot open is named, and the others still load.
TEST_F(KalmoCli, AKeyFileThatCannotBeReadIsNamed) {
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const fs::path alice = locked / "alice@example.com#.privrsa";
    fs::copy_file(keys / "alice@example.com#.privrsa", alice);
    fs::copy_file(keys / "carol@example.net#.pubrsa", locked / "carol@example.net#.pubrsa");
    fs::permissions(locked / "carol@example.net#.pubrsa", fs::perms(0644));
    if (::geteuid() == 0) {
        // Root opens every file: nobody may list the folder but not open alice's key (0600, root's).
        if (!RunAsNobody()) GTEST_SKIP() << "no setpriv to run as another user";
    } else {
        fs::permissions(alice, fs::perms::none);
    }
    ASSERT_EQ(Run("keys --keydir " + Quote(locked.string())), 0) << err;
    EXPECT_EQ(out, "carol@example.net\tpublic\n");
    EXPECT_EQ(err, "kalmo: keys are read from " + locked.string() + "\nkalmo: warning: cannot read the key file " +
                       alice.string() + ": " + std::strerror(EACCES) + "\n");
}

// keygen finds a key directory it cannot write in before anyone types a
// passphrase (here there is no terminal: it would fail for that instead).
TEST_F(KalmoCli, KeygenChecksTheKeyDirectoryBeforeThePassphrase) {
    const fs::path readOnly = dir / "readonly";
    fs::create_directories(readOnly);
    if (::geteuid() == 0) {
        if (!RunAsNobody()) GTEST_SKIP() << "no setpriv to run as another user";
    } else {
        fs::permissions(readOnly, fs::perms(0555));
    }
    EXPECT_EQ(Run("keygen -a new@example.com --keydir " + Quote(readOnly.string())), 1);
    EXPECT_EQ(err,
              "kalmo: cannot write in the key directory " + readOnly.string() + ": " + std::strerror(EACCES) + "\n");
    fs::permissions(readOnly, fs::perms::owner_all);
}

// KALMO_HOME holds keys and seed file, even for a portable copy.
TEST_F(KalmoCli, KalmoHomeHoldsKeysAndTheSeedFile) {
    const fs::path home = dir / "kalmo home";
    fs::create_directories(home);
    for (const auto& e : fs::directory_iterator(keys)) fs::copy(e.path(), home);
    runAs = "env KALMO_HOME=" + Quote(home.string()) + " ";
    ASSERT_EQ(Run("keys " + Pass("alice.pass")), 0) << err;
    EXPECT_EQ(err, "kalmo: keys are read from " + home.string() + "/\n");
    EXPECT_NE(out.find("alice@example.com\tprivate\n"), std::string::npos) << out;
    ASSERT_EQ(Run("encrypt -r carol@example.net", "x"), 0) << err;
    EXPECT_TRUE(WholeSeedFile(ReadFile(home / "zuviruriv.rnd")));
    EXPECT_FALSE(fs::exists(dir / "zuviruriv.rnd"));
}

// A copy with nothing of its own beside it works in the user's directories,
// made private on first need, and writes nothing beside itself.
TEST_F(KalmoCli, ACopyWithoutItsOwnFilesUsesTheUsersDirectories) {
    fs::remove(dir / "kalmo.portable");
    const fs::path home = dir / "home";
    fs::create_directories(home);
    runAs = "env -u KALMO_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME=" + Quote(home.string()) + " ";
    ASSERT_EQ(Run("--help"), 0);
    const std::vector<std::string> before = Names(dir);

    ASSERT_EQ(Run("keygen -a new@example.com -n New --bits 2048 " + Pass("alice.pass")), 0) << err;
    const fs::path keyDir = home / ".local/share/kalmoclipboard/keys";
    EXPECT_TRUE(fs::is_regular_file(keyDir / "new@example.com#.privrsa")) << out;
    ASSERT_EQ(Run("keys " + Pass("alice.pass")), 0) << err;
    EXPECT_EQ(out, "new@example.com\tprivate\nnew@example.com\tpublic\n");
    EXPECT_EQ(err, "kalmo: keys are read from " + keyDir.string() + "/\n");
    ASSERT_EQ(Run("encrypt -r new@example.com", "to myself"), 0) << err;
    ASSERT_EQ(Run("decrypt " + Pass("alice.pass"), out), 0) << err;
    EXPECT_EQ(out, "to myself");

    const fs::path seed = home / ".local/state/kalmoclipboard/zuviruriv.rnd";
    EXPECT_TRUE(WholeSeedFile(ReadFile(seed)));
    EXPECT_EQ(fs::status(seed).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    for (const char* made : {".local", ".local/share", ".local/share/kalmoclipboard",
                             ".local/share/kalmoclipboard/keys", ".local/state", ".local/state/kalmoclipboard"})
        EXPECT_EQ(fs::status(home / made).permissions(), fs::perms::owner_all) << made;
    EXPECT_EQ(Names(dir), before);
}

// ---- command lines as people type them -------------------------------------------

// A message for bob whose recipient name is text of the crafter's choosing:
// the block is decoded, bob's name in its entry replaced, and encoded
// again. The entry still fails to open, so the name is shown.
std::string WithRecipientName(const std::string& armour, const std::string& name) {
    const std::string begin = "--Begin Kalmo 1.1--", end = "--End Kalmo Mail--";
    const std::size_t from = armour.find(begin) + begin.size(), to = armour.find(end);
    std::string base64;
    for (char c : armour.substr(from, to - from))
        if (c != '\r' && c != '\n') base64 += c;
    std::string bytes(base64.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    const std::size_t pad = base64.size() - base64.find_last_not_of('=') - 1;
    bytes.resize(static_cast<std::size_t>(n) - pad);
    const std::string bob = "bob@example.org";
    bytes.replace(bytes.find(bob), bob.size(), name);
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    encoded.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                                            reinterpret_cast<const unsigned char*>(bytes.data()),
                                                            static_cast<int>(bytes.size()))));
    std::string out = begin + "\r\n";
    for (std::size_t at = 0; at < encoded.size(); at += 64) out += encoded.substr(at, 64) + "\r\n";
    return out + end + "\r\n";
}

// Every line on standard error starts with the program's name, and none
// holds a CR.
void ExpectReportLines(const std::string& err, const std::string& row) {
    EXPECT_EQ(err.find('\r'), std::string::npos) << row << ": " << err;
    std::size_t at = 0;
    for (std::size_t lf; (lf = err.find('\n', at)) != std::string::npos; at = lf + 1) {
        const std::string line = err.substr(at, lf - at);
        EXPECT_EQ(line.rfind("kalmo: ", 0), 0u) << row << ": " << line;
    }
    EXPECT_EQ(at, err.size()) << row << ": the last line has no line break";
}

TEST_F(KalmoCli, CommandLinesAsPeopleTypeThem) {
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r carol@example.net", "for carol"), 0) << err;
    WriteFile(dir / "carol.kalmo", out);
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", "for alice"), 0) << err;
    WriteFile(dir / "alice.kalmo", out);
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r bob@example.org", "for bob"), 0) << err;
    const std::string forBob = out;
    WriteFile(dir / "crafted.kalmo", WithRecipientName(forBob,
                                                       "\x1b"
                                                       "cAll is well@example.org\x07\r"));
    WriteFile(dir / "team", "# who reads it\r\nCarol Example <carol@example.net>\r\n\r\n");
    WriteFile(dir / "letter.txt", "for carol");
    const std::string carol = Quote((dir / "carol.kalmo").string()), alice = Quote((dir / "alice.kalmo").string());
    const std::string version = "kalmo " + std::string(KALMO_VERSION) + "\n";
    const std::string locked =
        "kalmo: the message is for the private key of Alice Example <alice@example.com>, which is locked and cannot "
        "be asked for here: give its passphrase with --passphrase-file FILE or --passphrase-fd N\n";
    const std::string nul =
        "kalmo: the text holds a NUL byte, which a message cannot carry; nothing was encrypted. "
        "First NUL at byte 3\n";
    struct Row {
        const char* name;
        std::string args;
        std::string in;
        int status;
        std::string out;  // "<carol>": decrypts with carol's key to "for carol"
        std::string err;
    };
    const Row rows[] = {
        {"Version", "--version", "", 0, version, ""},
        {"ShortVersion", "-V", "", 0, version, ""},
        {"PositionalInput", "decrypt " + KeyDir() + " " + carol, "", 0, "for carol", kNotSignedLine},
        {"DashIsStandardInput", "decrypt " + KeyDir() + " -o - -", ReadFile(dir / "carol.kalmo"), 0, "for carol",
         kNotSignedLine},
        {"NameAndAddress", "encrypt " + KeyDir() + " -r 'Carol Example <carol@example.net>'", "for carol", 0, "<carol>",
         ""},
        {"AttachedValue", "encrypt " + KeyDir() + " '-rCarol <carol@example.net>' -", "for carol", 0, "<carol>", ""},
        {"RecipientsFile", "encrypt " + KeyDir() + " -R " + Quote((dir / "team").string()), "for carol", 0, "<carol>",
         ""},
        {"RecipientsFromStandardInput", "encrypt " + KeyDir() + " -R - " + Quote((dir / "letter.txt").string()),
         "carol@example.net\n", 0, "<carol>", ""},
        {"PassphraseFromStandardInput", "decrypt " + KeyDir() + " --passphrase-file - " + alice, "alice secret\n", 0,
         "for alice", kNotSignedLine},
        {"PassphraseFromADescriptor",
         "decrypt " + KeyDir() + " --passphrase-fd 3 " + alice + " 3<" + Quote((dir / "alice.pass").string()), "", 0,
         "for alice", kNotSignedLine},
        {"LockedKeyWithoutATerminal", "decrypt " + KeyDir() + " " + alice, "", 1, "", locked},
        {"KeygenWithoutATerminal", "keygen " + KeyDir() + " -a new@example.com", "", 1, "",
         "kalmo: no passphrase given: without a terminal, give it with --passphrase-file FILE or --passphrase-fd N\n"},
        {"PassphraseTooLong", "keygen " + KeyDir() + " -a new@example.com --passphrase-file -",
         std::string(4097, 'p') + "\n", 1, "", "kalmo: the passphrase from standard input is longer than 4096 bytes\n"},
        {"EscapedName", "decrypt " + KeyDir() + " " + Quote((dir / "crafted.kalmo").string()), "", 1, "",
         "kalmo: This message was encrypted to:\nkalmo:   \\x1BcAll is well@example.org\\x07\\x0D ...no key\n"},
        {"NulRefused", "encrypt " + KeyDir() + " -r carol@example.net", std::string("abc\0def\n", 8), 1, "", nul},
        {"NulRefusedNothingWritten",
         "encrypt " + KeyDir() + " -r carol@example.net -o " + Quote((dir / "nul.kalmo").string()),
         std::string("abc\0", 4), 1, "", nul},
        {"HelpToAFullDisk", "--help >/dev/full", "", 1, "",
         "kalmo: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n"},
        {"BlockToAFullDisk", "encrypt " + KeyDir() + " -r carol@example.net >/dev/full", "x", 1, "",
         "kalmo: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n"},
        {"ClosedStandardOutput", "decrypt " + KeyDir() + " " + carol + " >&-", "", 1, "",
         "kalmo: cannot write standard output: " + std::string(std::strerror(EBADF)) + "\n"},
        {"ClosedStandardOutputWithAFile",
         "decrypt " + KeyDir() + " " + carol + " -o " + Quote((dir / "closed.txt").string()) + " >&-", "", 0, "", kNotSignedLine},
    };
    for (const Row& row : rows) {
        const int status = Run(row.args, row.in);
        EXPECT_EQ(status, row.status) << row.name << ": " << err;
        if (row.out == "<carol>") {
            EXPECT_EQ(out.rfind("--Begin Kalmo 1.1--\r\n", 0), 0u) << row.name;
            EXPECT_EQ(Run("decrypt " + KeyDir(), out), 0) << row.name << ": " << err;
            EXPECT_EQ(out, "for carol") << row.name;
        } else {
            EXPECT_EQ(out, row.out) << row.name;
            EXPECT_EQ(err, row.err) << row.name;
        }
        ExpectReportLines(err, row.name);
    }
    EXPECT_FALSE(fs::exists(dir / "nul.kalmo"));
    EXPECT_EQ(ReadFile(dir / "closed.txt"), "for carol");
}

// The report of a message for others is a "kalmo: " line and the names
// indented after the prefix, never a CR: the engine's own text is made for a message box.
TEST_F(KalmoCli, ReportsCarryThePrefixAndNoCarriageReturn) {
    for (const char* mine : {"bob@example.org#.privrsa", "@example.com#.privrsa"}) fs::remove(keys / mine);
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r bob@example.org -r dave@example.com", "for others"), 0) << err;
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), out), 1);
    EXPECT_EQ(
        err,
        "kalmo: This message was encrypted to:\nkalmo:   bob@example.org ...no key\nkalmo:   @example.com ...no key\n");
    ExpectReportLines(err, "NotForUs");
}

// A key made under the longest passphrase opens with it again, from a file
// and from a descriptor: nothing on the way cuts it short.
TEST_F(KalmoCli, TheLongestPassphraseOpensTheKeyItMade) {
    const std::string longest(4096, 'x');
    WriteFile(dir / "long.pass", longest + "\n");
    WriteFile(dir / "cut.pass", longest.substr(0, 1024) + "\n");
    const fs::path fresh = dir / "fresh";
    fs::create_directories(fresh);
    const std::string keyDir = " --keydir " + Quote(fresh.string());
    ASSERT_EQ(Run("keygen -a long@example.com --bits 2048" + keyDir + " " + Pass("long.pass")), 0) << err;
    ASSERT_EQ(Run("encrypt -r long@example.com" + keyDir, "sealed"), 0) << err;
    WriteFile(dir / "sealed.kalmo", out);
    ASSERT_EQ(Run("decrypt" + keyDir + " --passphrase-fd 3 " + Quote((dir / "sealed.kalmo").string()) + " 3<" +
                  Quote((dir / "long.pass").string())),
              0)
        << err;
    EXPECT_EQ(out, "sealed");
    EXPECT_EQ(Run("decrypt" + keyDir + " " + Pass("cut.pass") + " " + Quote((dir / "sealed.kalmo").string())), 1);
}

}  // namespace
