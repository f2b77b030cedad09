// Runs the built `kalmo` binary as a user would, on a copy of the test keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class KalmoCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("kalmo-cli-" + std::to_string(rd()));
        keys = dir / "keys";
        fs::create_directories(keys);
        for (const auto& e : fs::directory_iterator(kalmo::test::KeyDir())) fs::copy(e.path(), keys);
        // The program keeps its seed file beside itself: run a private copy.
        exe = dir / "kalmo";
        fs::copy_file(KALMO_CLI_BINARY, exe);
        WriteFile(dir / "alice.pass", "alice secret\n");
        WriteFile(dir / "wrong.pass", "not it\r\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Exit status of `kalmo args`, stdin from `in`, stdout and stderr to files.
    int Run(const std::string& args, const std::string& in = "") {
        WriteFile(dir / "stdin", in);
        const std::string cmd = Quote(exe.string()) + " " + args + " <" + Quote((dir / "stdin").string()) + " >" +
                                Quote((dir / "stdout").string()) + " 2>" + Quote((dir / "stderr").string());
        // setsid: no controlling terminal, so a prompt can never wait for a person.
        const int rc = std::system(("setsid -w sh -c " + Quote(cmd)).c_str());
        out = ReadFile(dir / "stdout");
        err = ReadFile(dir / "stderr");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string KeyDir() const { return "--keydir " + Quote(keys.string()); }
    std::string Pass(const char* name) const { return "--passphrase-file " + Quote((dir / name).string()); }

    fs::path dir, keys, exe;
    std::string out, err;
};

TEST_F(KalmoCli, RoundTrip) {
    const std::string text = "Dear Alice,\r\nthe keys are under the mat. Grüße!\r\n";
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -r bob@example.org -s ' Plans '", text), 0) << err;
    const std::string block = out;
    EXPECT_EQ(block.rfind("--Begin Kalmo 1.1--\r\n", 0), 0u);
    EXPECT_EQ(block.substr(block.size() - 18), "--End Kalmo Mail--");
    EXPECT_TRUE(fs::exists(dir / "zuviruriv.rnd"));

    WriteFile(dir / "mail.txt", "From: bob\n\n" + block + "\n-- \nbob\n");
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass") + " -i " + Quote((dir / "mail.txt").string()) +
                  " -o " + Quote((dir / "body").string()) + " --subject-out " + Quote((dir / "subject").string())),
              0)
        << err;
    EXPECT_EQ(ReadFile(dir / "body"), text);
    EXPECT_EQ(ReadFile(dir / "subject"), "Plans");

    // Written to a file, the block is the same bytes as on standard output.
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -o " + Quote((dir / "block").string()), "x"), 0);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), ReadFile(dir / "block")), 0) << err;
    EXPECT_EQ(out, "x");
}

TEST_F(KalmoCli, KeysDefaultDirectoryAndWrongPassphrase) {
    // Without --keydir the program's own directory is used.
    for (const auto& e : fs::directory_iterator(keys)) fs::copy(e.path(), dir);
    ASSERT_EQ(Run("keys " + Pass("alice.pass")), 0) << err;
    EXPECT_NE(out.find("alice@example.com\tprivate\n"), std::string::npos) << out;
    EXPECT_LT(out.find("\tprivate\n"), out.find("\tpublic\n"));
    EXPECT_NE(out.find("bob@example.org\tpublic\n"), std::string::npos);
    EXPECT_EQ(out.find("bob@example.org\tprivate"), std::string::npos);  // other passphrase
    EXPECT_EQ(out.find("eve@"), std::string::npos);                     // EC key refused

    // A wrong passphrase from a file is tried once per key, not forever.
    ASSERT_EQ(Run("keys " + KeyDir() + " " + Pass("wrong.pass")), 0) << err;
    EXPECT_EQ(out.find("alice@example.com\tprivate"), std::string::npos);
    EXPECT_NE(out.find("carol@example.net\tprivate"), std::string::npos);  // unencrypted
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
        {"NotForUs", "decrypt " + KeyDir() + " " + Pass("alice.pass"), forBob, "This message was encrypted to: "},
        {"NoBlock", "decrypt " + KeyDir(), "just words", "kalmo: no armoured block found"},
        {"EmptyText", "encrypt " + KeyDir() + " -r alice@example.com", "", "Please enter a message to encrypt"},
        {"UnknownRecipient", "encrypt " + KeyDir() + " -r nobody@nowhere.invalid", "x", "kalmo: no public key for"},
        {"MissingInput", "encrypt " + KeyDir() + " -r alice@example.com -i /nonexistent/in", "", "kalmo: cannot read"},
        {"MissingPassFile", "keys " + KeyDir() + " --passphrase-file /nonexistent/pass", "", "kalmo: cannot read"},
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
    EXPECT_EQ(err, "Decryption Error\n");
}

TEST_F(KalmoCli, UsageErrorsExitTwo) {
    const std::string rows[] = {
        "",
        "frobnicate",
        "encrypt " + KeyDir(),                                    // no recipient
        "encrypt -r alice@example.com -s " + Quote("one\ntwo"),   // subject with a line break
        "encrypt -r alice@example.com -s " + Quote("one\r"),
        "encrypt -r",                                             // missing value
        "decrypt -r alice@example.com",                           // not a decrypt option
        "keys -i file",                                           // not a keys option
        "decrypt stray",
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
                                   "keys"}) {
            EXPECT_NE(out.find(option), std::string::npos) << option;
        }
    }
}

}  // namespace
