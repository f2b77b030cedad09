/*
 * Runs the keygen subcommand end to end through cli::RunCommandLine with a built argv, capturing
 * stdout and stderr, and checks the exit status, the messages and what ends up in a scratch key
 * directory. After a successful run, the written pair is loaded back through a Keychain with a
 * scripted prompt, and the PKCS #8 parameters of the private key file are read. Table-driven cases
 * cover usage errors (exit 2, nothing written) and refused passphrase files (exit 1, no key
 * files). Separate tests cover an existing key file that must stay untouched and an overlong
 * passphrase.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "keygen/KeyGenTestSupport.h"
#include "keys/KeyGen.h"

namespace kalmo {
namespace {

using test::ReadBytes;
using test::ScratchDir;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Prepends "kalmo keygen" to args; argv points into the strings held by words, so words must
// outlive the call. The trailing nullptr is not counted in argc: {"--help"} gives argc 3.
RunResult Keygen(std::initializer_list<std::string> args) {
    std::vector<std::string> words{"kalmo", "keygen"};
    words.insert(words.end(), args);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    RunResult r;
    // Both captures start before the run, and each Get call ends its capture, so both must be read
    // back even when only one is checked.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.status = cli::RunCommandLine(static_cast<int>(words.size()), argv.data());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// One whole run with the calibrated count, as a user would get it.
TEST(KeygenCommand, WritesALoadablePairFromAPassphraseFile) {
    ScratchDir dir;
    // Only the first line counts, and its CR LF end is not part of it.
    const std::string passFile = dir.Write("pass.txt", "tea for two\r\nsecond line\n");
    const RunResult r = Keygen({"-a", "jo@example.com", "-n", "Jo Example", "--bits", "2048", "--keydir",
                                dir.Path().string(), "--passphrase-file", passFile});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("jo@example.com#.privrsa"), std::string::npos) << r.out;
    // Eleven bytes: taken, with the warning the window gives too.
    EXPECT_EQ(r.err.rfind("kalmo: warning: a short passphrase is easy to guess: a few words make a stronger one\n", 0),
              0u)
        << r.err;

    Keychain chain;
    // The prompt answers with the file's first line once and then cancels, so a private key
    // encrypted under any other passphrase fails to load.
    test::ScriptedPrompt prompt = test::Answering("tea for two");
    bool privLoaded = false, pubLoaded = false;
    test::LoadPair(chain, prompt, dir.Path().string(), "jo@example.com", privLoaded, pubLoaded);
    EXPECT_TRUE(privLoaded && pubLoaded);
    // Exactly one prompt is expected, naming owner and address, so loading the public file asks
    // nothing.
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"Jo Example <jo@example.com>"});
    const auto p = test::ReadPkcs8Params(ReadBytes(dir.Path() / "jo@example.com#.privrsa"));
    // If the private block cannot be parsed, iterations stays 0 and this check fails as well.
    EXPECT_GE(p.iterations, static_cast<long>(kMinPbkdf2Iterations));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

class KeygenUsage : public testing::TestWithParam<UsageCase> {};

// Usage errors stop before any passphrase is read or file written.
TEST_P(KeygenUsage, ExitsTwoAndWritesNothing) {
    ScratchDir dir;
    const std::string passFile = dir.Write("pass.txt", "secret\n");
    // The passphrase file and keydir come first and are valid, so each case only adds the
    // arguments whose fault should cause exit 2. This argv has no trailing nullptr, and argc is
    // its full size.
    std::vector<std::string> words{"kalmo", "keygen", "--passphrase-file", passFile, "--keydir", dir.Path().string()};
    words.insert(words.end(), GetParam().args.begin(), GetParam().args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = cli::RunCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string err = testing::internal::GetCapturedStderr();
    // Stdout is read only to end its capture.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("usage: kalmo keygen"), std::string::npos) << err;
    // Exactly one entry, pass.txt itself, proves no key file or other file was created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Each case name becomes the test name suffix, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Table, KeygenUsage,
                         testing::Values(UsageCase{"NoAddress", {}},
                                         UsageCase{"UnknownOption", {"-a", "a@b", "--force"}},
                                         UsageCase{"StrayWord", {"-a", "a@b", "extra"}},
                                         UsageCase{"BitsNotANumber", {"-a", "a@b", "--bits", "lots"}},
                                         UsageCase{"BitsWithSuffix", {"-a", "a@b", "--bits=2048k"}},
                                         UsageCase{"BitsTooFew", {"-a", "a@b", "--bits", "1024"}},
                                         UsageCase{"BitsNegative", {"-a", "a@b", "--bits", "-4096"}},
                                         UsageCase{"BadAddress", {"-a", "no-at-sign"}},
                                         UsageCase{"PathInAddress", {"-a", "../up@example.com"}},
                                         UsageCase{"OwnerWithNewline", {"-a", "a@b", "-n", "x\ny"}},
                                         UsageCase{"MissingValue", {"-a", "a@b", "--keydir"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeygenCommand, HelpExitsZero) {
    const RunResult r = Keygen({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: kalmo keygen"), std::string::npos);
}

// Only the public file exists beforehand, yet the run still exits 1, leaves it byte for byte
// unchanged and writes no private file.
TEST(KeygenCommand, ExistingKeyFileIsNeverOverwritten) {
    ScratchDir dir;
    const std::string passFile = dir.Write("pass.txt", "secret\n");
    const std::string existing = dir.Write("kim@example.com#.pubrsa", "an older key\n");
    const RunResult r =
        Keygen({"-a", "kim@example.com", "--keydir", dir.Path().string(), "--passphrase-file", passFile});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(kKeyFileExists), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(existing), "an older key\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "kim@example.com#.privrsa"));
}

struct PassphraseFileCase {
    const char* name;
    const char* contents;  // nullptr: no such file
    const char* reason;
};

class KeygenPassphraseFile : public testing::TestWithParam<PassphraseFileCase> {};

TEST_P(KeygenPassphraseFile, RefusedWithExitOne) {
    ScratchDir dir;
    std::string passFile = (dir.Path() / "missing.txt").string();
    // With contents nullptr the path stays at missing.txt, which is never created, giving the
    // Missing case.
    if (GetParam().contents != nullptr) passFile = dir.Write("pass.txt", GetParam().contents);
    // Uses the --option=value spelling throughout, where the other tests pass values as separate
    // words.
    const RunResult r = Keygen(
        {"-a", "lu@example.com", "--bits=2048", "--keydir=" + dir.Path().string(), "--passphrase-file=" + passFile});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "lu@example.com#.privrsa"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "lu@example.com#.pubrsa"));
}

INSTANTIATE_TEST_SUITE_P(Table, KeygenPassphraseFile,
                         testing::Values(PassphraseFileCase{"EmptyFile", "", kEmptyPassphrase},
                                         PassphraseFileCase{"EmptyFirstLine", "\nsecond line is not used\n",
                                                            kEmptyPassphrase},
                                         PassphraseFileCase{"OnlyCrLf", "\r\n", kEmptyPassphrase},
                                         PassphraseFileCase{"Missing", nullptr, "cannot read the passphrase file"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeygenCommand, OverlongPassphraseIsRefused) {
    ScratchDir dir;
    // The trailing newline is not part of the passphrase, so the first line is exactly one byte
    // over kMaxPassphraseBytes.
    const std::string passFile = dir.Write("pass.txt", std::string(kMaxPassphraseBytes + 1, 'p') + "\n");
    const RunResult r =
        Keygen({"-a", "mo@example.com", "--keydir", dir.Path().string(), "--passphrase-file", passFile});
    EXPECT_EQ(r.status, 1);
    // All of stderr is compared, so no short-passphrase warning or other text may come before the
    // refusal, and the message fixes the limit at 4096 bytes.
    EXPECT_EQ(r.err, "kalmo: the passphrase from " + passFile + " is longer than 4096 bytes\n");
}

}  // namespace
}  // namespace kalmo
