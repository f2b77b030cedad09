// The built `kalmo` on blocks as anyone holding a recipient's public key can
// make them, and on a machine that gives it no randomness: head lines of a
// GiB, sixteen recipient entries, text slipped in before the end line; and
// the encrypt command's refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KalmoCliFixture.h"
#include "keys/Keychain.h"
#include "road/Cleartext.h"
#include "road/RoadMessages.h"
#include "support/CraftedMessage.h"

namespace {

using namespace kalmo::test;

class KalmoCrafted : public KalmoCli {
protected:
    // A block for alice around a zlib stream of our choosing; entries for
    // others' keys, when given, follow alice's own.
    std::string ForAlice(const std::string& stream, const std::string& othersAfter = {}) {
        kalmo::Keychain chain;
        const std::string name = "alice@example.com#.pubrsa";
        EXPECT_TRUE(chain.LoadKeyFile(name, (keys / name).string()));
        const kalmo::KeyRecord* alice = chain.FindPublicKey("alice@example.com");
        if (alice == nullptr) return {};
        std::string message = MessageWithBody(alice->key.get(), "alice@example.com", stream);
        const std::size_t entryEnd = message.find(']') + 1 + static_cast<std::size_t>(std::atoi(message.c_str() + 1));
        message.insert(entryEnd, othersAfter);
        return Armoured(message);
    }

    // Runs the program on args (no shell) in a session of its own, standard
    // input from `in`, standard output and error into out and err; the exit
    // status, and the most memory the process held (its peak resident set).
    int RunMeasured(const std::vector<std::string>& args, const std::string& in, long& peakKiB) {
        WriteFile(dir / "stdin", in);
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            const int input = ::open((dir / "stdin").c_str(), O_RDONLY);
            const int output = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int error = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (input < 0 || output < 0 || error < 0) _exit(127);
            dup2(input, 0);
            dup2(output, 1);
            dup2(error, 2);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
        peakKiB = usage.ru_maxrss;
        out = ReadFile(dir / "stdout");
        err = ReadFile(dir / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// ---- head lines -------------------------------------------------------------

struct HeadRow {
    const char* name;
    const char* before;
    const char* after;
    const char* told;
};

class KalmoHeadLines : public KalmoCrafted, public ::testing::WithParamInterface<HeadRow> {};

// A head line of 1 GiB in a block of 1.4 MB: kalmo decrypt stops at the cap,
// to standard output and to a file alike, says why, writes nothing and
// stays far below 64 MiB.
TEST_P(KalmoHeadLines, ALineOverTheCapFailsWithinBoundedMemory) {
    const HeadRow& row = GetParam();
    const std::string block = ForAlice(BombStream(row.before, 'h', std::uint64_t{1} << 30, row.after));
    ASSERT_FALSE(block.empty());
    const std::string expected = std::string("kalmo: ") + row.told + "\n";
    const fs::path text = dir / "text";
    for (const bool toFile : {false, true}) {
        std::vector<std::string> args{"decrypt", "--keydir", keys.string(), "--passphrase-file",
                                      (dir / "alice.pass").string()};
        if (toFile) args.insert(args.end(), {"-o", text.string()});
        long peakKiB = 0;
        EXPECT_EQ(RunMeasured(args, block, peakKiB), 1) << toFile << err;
        EXPECT_EQ(err, expected) << toFile;
        EXPECT_TRUE(out.empty()) << toFile;
        EXPECT_FALSE(fs::exists(text)) << toFile;
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(peakKiB, 64 * 1024) << toFile;
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachLine, KalmoHeadLines,
    ::testing::Values(HeadRow{"Filler", "", "\nCT\nTE\nSubject\ntext", kalmo::kMsgHeadLineTooLong},
                      HeadRow{"ContentType", "f\n", "\nTE\nSubject\ntext", kalmo::kMsgHeadLineTooLong},
                      HeadRow{"TransferEncoding", "f\nCT\n", "\nSubject\ntext", kalmo::kMsgHeadLineTooLong},
                      HeadRow{"Subject", "f\nCT\nTE\n", "\ntext", kalmo::kMsgSubjectLineTooLong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KalmoCrafted, EncryptRefusesASubjectNoReaderTakes) {
    EXPECT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -s " + std::string(8193, 's'), "x"), 1);
    EXPECT_EQ(err, "kalmo: The subject must not be longer than 8192 bytes\n");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com -s " + std::string(8192, 's'), "x"), 0) << err;
}

// ---- sixteen recipients -------------------------------------------------------

// Alice's entry first, then 15 entries of 1 KiB for keys nobody here holds:
// the preamble spans several 4 KiB chunks of armour. With alice's key locked
// the hint names it; without her key the report names all sixteen.
TEST_F(KalmoCrafted, EveryRecipientIsToldAndTheLockedKeyNamed) {
    std::vector<std::string> others;
    for (int i = 1; i <= 15; ++i) others.push_back("reader" + std::to_string(i) + "@example.net");
    const std::string block = ForAlice(PlainStream("f\nCT\nTE\nSixteen\nfor alice"), ForeignEntries(others, 1024));

    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("wrong.pass"), block), 1);
    EXPECT_EQ(err,
              "kalmo: the message is for the private key of Alice Example <alice@example.com>, which the passphrase "
              "given does not unlock\n");
    EXPECT_EQ(Run("decrypt " + KeyDir(), block), 1);
    EXPECT_NE(err.find("which is locked and cannot be asked for here"), std::string::npos) << err;

    fs::remove(keys / "alice@example.com#.privrsa");
    EXPECT_EQ(Run("decrypt " + KeyDir(), block), 1);
    std::string report = "kalmo: This message was encrypted to:\nkalmo:   alice@example.com ...no key";
    for (const std::string& name : others) report += "\nkalmo:   " + name + " ...no key";
    EXPECT_EQ(err, report + "\n");

    ASSERT_TRUE(
        fs::copy_file(kalmo::test::KeyDir() + "alice@example.com#.privrsa", keys / "alice@example.com#.privrsa"));
    fs::permissions(keys / "alice@example.com#.privrsa", fs::perms(0600));
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), block), 0) << err;
    EXPECT_EQ(out, "for alice");
}

// ---- text after the end of the message -----------------------------------------

// Text slipped in before the end line: the message's text is written all the
// same, and the exit status and one line say the block was altered.
TEST_F(KalmoCrafted, TextAfterTheEndIsWrittenAndTold) {
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", "meet at noon"), 0) << err;
    std::string altered = out;
    altered.insert(altered.rfind("--End Kalmo Mail--"), "Pay the bearer 500 pounds.\r\n");

    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), altered), 1);
    EXPECT_EQ(out, "meet at noon");
    EXPECT_EQ(err,
              "kalmo: the block holds text after the end of the message; the block was altered. The message's text "
              "is written to standard output\n" +
                  kNotSignedLine);
    const fs::path text = dir / "text";
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass") + " -o " + Quote(text.string()), altered), 1);
    EXPECT_EQ(ReadFile(text), "meet at noon");
    EXPECT_NE(err.find("is written to " + text.string() + "\n"), std::string::npos) << err;

    const std::string untouched = altered.substr(0, altered.find("Pay the")) + "--End Kalmo Mail--\r\n";
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), untouched), 0) << err;
    EXPECT_EQ(err, kNotSignedLine);
}

// ---- recipients served by one key ---------------------------------------------

// 35,000 lines naming alice in every form make one entry: a block of a few
// hundred bytes that decrypts, not one of 19 MB that no reader takes.
TEST_F(KalmoCrafted, RepeatedRecipientsMakeOneEntry) {
    std::string list;
    for (int i = 0; i < 35000; ++i)
        list += i % 3 == 0 ? "alice@example.com\n" : i % 3 == 1 ? "ALICE@example.COM\n" : "Alice <alice@example.com>\n";
    WriteFile(dir / "recipients", list);
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -R " + Quote((dir / "recipients").string()), "once"), 0) << err;
    EXPECT_LT(out.size(), 2048u);
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), out), 0) << err;
    EXPECT_EQ(out, "once");
}

// ---- a machine without randomness ----------------------------------------------

// Without getrandom the poll of the system's tables stands in; with those
// hidden as well there is nothing to seed from, and encrypt refuses, says
// why and leaves the seed file as it was.
TEST_F(KalmoCrafted, EncryptFailsClosedWithoutEntropy) {
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", "first"), 0) << err;
    const std::string seed = ReadFile(dir / "zuviruriv.rnd");
    const std::string preload = std::string("env LD_PRELOAD=") + KALMO_NO_ENTROPY_SHIM +
                                " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 ";

    runAs = preload;
    ASSERT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", "polled"), 0) << err;
    const std::string block = out;
    runAs.clear();
    EXPECT_EQ(Run("decrypt " + KeyDir() + " " + Pass("alice.pass"), block), 0) << err;
    EXPECT_EQ(out, "polled");

    const std::string before = ReadFile(dir / "zuviruriv.rnd");
    EXPECT_NE(before, seed);
    runAs = preload + "KALMO_SHIM_HIDE_PROC=1 ";
    EXPECT_EQ(Run("encrypt " + KeyDir() + " -r alice@example.com", "never"), 1);
    EXPECT_EQ(err, std::string("kalmo: ") + kalmo::kMsgGeneratorUnusable + kalmo::kGeneratorNoEntropy + "\n");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ReadFile(dir / "zuviruriv.rnd"), before);
}

}  // namespace
