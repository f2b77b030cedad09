// The built `kalmo` decrypting with locked private keys: it asks only for the
// keys a message names, on a terminal of its own or through a given
// passphrase, and names the key that stayed locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "KalmoCliFixture.h"
#include "cli/CliTexts.h"
#include "support/CraftedMessage.h"

namespace {

using namespace kalmo::test;

constexpr const char* kBob = "Bob Example <bob@example.org>";
constexpr const char* kAlice = "Alice Example <alice@example.com>";

// What a run on a pseudo-terminal showed there.
struct TerminalRun {
    int status = -1;
    std::vector<std::string> prompts;  // the keys asked for, in order
    std::string shown;                 // everything written to the terminal
};

class KalmoUnlock : public KalmoCli {
protected:
    void SetUp() override {
        KalmoCli::SetUp();
        text = "for bob only\n";
        // Two locked private keys, and a public key of someone else.
        folder = dir / "folder";
        fs::create_directories(folder);
        for (const char* name : {"alice@example.com#.privrsa", "alice@example.com#.pubrsa", "bob@example.org#.privrsa",
                                 "bob@example.org#.pubrsa", "carol@example.net#.pubrsa"})
            fs::copy_file(keys / name, folder / name);
    }

    std::string Folder() const { return Quote(folder.string()); }

    // A block of text to the recipients (-r options), made with the folder's public keys.
    std::string BlockFor(const std::string& recipients) {
        EXPECT_EQ(Run("encrypt --keydir " + Folder() + " " + recipients, text), 0) << err;
        return out;
    }

    // Runs `kalmo args` (no shell) in a session whose controlling terminal is
    // a new pseudo-terminal, standard input from `in`, standard output and
    // error into out and err. Each passphrase prompt gets the next answer and
    // a line end; past the last answer, end of input.
    TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& in,
                              const std::vector<std::string>& answers, bool errorOnTerminal = false) {
        TerminalRun run;
        WriteFile(dir / "stdin", in);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
        const std::string slave = ::ptsname(master);
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            // The first terminal a session leader opens becomes its controlling one.
            const int tty = ::open(slave.c_str(), O_RDWR);
            const int input = ::open((dir / "stdin").c_str(), O_RDONLY);
            const int output = ::open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int error = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (tty < 0 || input < 0 || output < 0 || error < 0) _exit(127);
            dup2(input, 0);
            dup2(output, 1);
            dup2(errorOnTerminal ? tty : error, 2);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        Converse(master, pid, answers, run);
        ::close(master);
        out = ReadFile(dir / "stdout");
        err = ReadFile(dir / "stderr");
        return run;
    }

private:
    // Where the next prompt starts: a passphrase's, or keygen's question.
    static std::size_t NextPrompt(const std::string& shown, std::size_t from, const std::string& start,
                                  const std::string& confirm) {
        return std::min(shown.find(start, from), shown.find(confirm, from));
    }

    // Reads the terminal and answers its prompts until the program ends.
    static void Converse(int master, pid_t pid, const std::vector<std::string>& answers, TerminalRun& run) {
        const std::string start = "Passphrase for ";
        const std::string confirm = kalmo::cli::kKeygenTakeShort;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::size_t seen = 0;
        for (;;) {
            pollfd ready{master, POLLIN, 0};
            char buffer[4096];
            if (::poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN) != 0) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0) run.shown.append(buffer, static_cast<std::size_t>(n));
            }
            for (std::size_t at; (at = NextPrompt(run.shown, seen, start, confirm)) != std::string::npos;) {
                const std::size_t end = run.shown.find(": ", at);
                if (end == std::string::npos) break;
                const std::size_t from = run.shown.compare(at, start.size(), start) == 0 ? at + start.size() : at;
                run.prompts.push_back(run.shown.substr(from, end - from));
                seen = end + 2;
                const std::size_t k = run.prompts.size() - 1;
                const std::string reply = k < answers.size() ? answers[k] + "\r" : std::string("\x04");
                (void)!::write(master, reply.data(), reply.size());
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                // What the program wrote between the last read and its exit
                // is still waiting on the terminal.
                for (ssize_t n = 1; n > 0;) {
                    pollfd left{master, POLLIN, 0};
                    n = ::poll(&left, 1, 0) > 0 && (left.revents & POLLIN) != 0 ? ::read(master, buffer, sizeof buffer) : 0;
                    if (n > 0) run.shown.append(buffer, static_cast<std::size_t>(n));
                }
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return;
            }
        }
    }

protected:
    fs::path folder;
    std::string text;
};

// Asked on the terminal: only the keys the message names, the first one
// named first; a message for no key here asks nothing and says whom it is for.
TEST_F(KalmoUnlock, OnATerminalOnlyTheNamedKeyIsAskedFor) {
    struct Case {
        const char* name;
        std::string recipients;
        std::vector<std::string> answers;
        int status;
        std::vector<std::string> prompts;
        std::string err;
    };
    const std::string lockedWrong = std::string("kalmo: the message is for the private key of ") + kBob +
                                    ", which the passphrase given does not unlock\n";
    const Case cases[] = {
        {"ForTheSecondKey", "-r bob@example.org", {"bob secret"}, 0, {kBob}, ""},
        {"ForSomeoneElseThenTheSecondKey", "-r carol@example.net -r bob@example.org", {"bob secret"}, 0, {kBob}, ""},
        {"ForBothKeysAsksOnlyTheFirstNamed", "-r bob@example.org -r alice@example.com", {"bob secret"}, 0, {kBob}, ""},
        {"ForTheFirstKeyAfterOneThatStaysLocked",
         "-r bob@example.org -r alice@example.com",
         {},
         1,
         {kBob, kAlice},
         std::string("kalmo: the message is for the private key of ") + kBob +
             ", which stays locked: no passphrase was given\n"},
        {"ForNoKeyHere",
         "-r carol@example.net",
         {},
         1,
         {},
         "kalmo: This message was encrypted to:\nkalmo:   carol@example.net ...no key\n"},
        {"WrongThreeTimes", "-r bob@example.org", {"bob", "secret", "Bob secret"}, 1, {kBob, kBob, kBob}, lockedWrong},
        {"RightOnTheLastTry", "-r bob@example.org", {"bob", "secret", "bob secret"}, 0, {kBob, kBob, kBob}, ""},
    };
    for (const Case& row : cases) {
        const std::string block = BlockFor(row.recipients);
        const TerminalRun run = RunOnTerminal({"decrypt", "--keydir", folder.string()}, block, row.answers);
        EXPECT_EQ(run.status, row.status) << row.name << ": " << err << run.shown;
        EXPECT_EQ(run.prompts, row.prompts) << row.name << ": " << run.shown;
        // A message read tells whether it was signed.
        EXPECT_EQ(err, row.status == 0 ? row.err + kNotSignedLine : row.err) << row.name;
        EXPECT_EQ(out, row.status == 0 ? text : "") << row.name;
    }
}

// The terminal says how many tries are left, and when none are, for which key.
TEST_F(KalmoUnlock, TheTerminalCountsTheTriesOnTheNamedKey) {
    const std::string block = BlockFor("-r bob@example.org");
    const TerminalRun run = RunOnTerminal({"decrypt", "--keydir", folder.string()}, block, {"a", "b", "c"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.shown.find("wrong passphrase; 2 tries left"), std::string::npos) << run.shown;
    EXPECT_NE(run.shown.find("wrong passphrase; 1 try left"), std::string::npos) << run.shown;
    EXPECT_NE(run.shown.find(std::string("wrong passphrase; no tries left for ") + kBob), std::string::npos)
        << run.shown;
    EXPECT_EQ(run.shown.find("alice"), std::string::npos) << run.shown;
}

// A key asked for while a large input is read: the progress line on the
// terminal is wiped first, so that the prompt starts a line of its own.
TEST_F(KalmoUnlock, ThePromptIsNotAppendedToTheProgressLine) {
    const fs::path input = dir / "large";
    WriteFile(input, BlockFor("-r bob@example.org"));
    fs::resize_file(input, std::uintmax_t{64} << 20);  // what follows the end line is never read
    const TerminalRun run =
        RunOnTerminal({"decrypt", "--keydir", folder.string(), "-i", input.string()}, "", {"bob secret"}, true);
    EXPECT_EQ(run.status, 0) << run.shown;
    EXPECT_EQ(out, text);
    ASSERT_NE(run.shown.find("MiB"), std::string::npos) << "no progress line was drawn: " << run.shown;
    const std::size_t prompt = run.shown.find("Passphrase for ");
    ASSERT_NE(prompt, std::string::npos) << run.shown;
    const std::size_t lineStart = run.shown.find_last_of("\r\n", prompt);
    EXPECT_EQ(run.shown.substr(lineStart + 1, prompt - lineStart - 1), "") << run.shown;
}

// A passphrase given through a descriptor is tried on the keys the message
// names only: a private key it does not name is never read, so what reading
// it would warn of (a key of 512 bits here) is never said.
TEST_F(KalmoUnlock, AGivenPassphraseIsTriedOnTheNamedKeysOnly) {
    fs::copy_file(kalmo::test::KeyDir() + "tiny@example.com#.privrsa", folder / "tiny@example.com#.privrsa");
    fs::permissions(folder / "tiny@example.com#.privrsa", fs::perms(0600));
    struct Case {
        const char* name;
        std::string recipients;
        std::string passphrase;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"ForTheSecondKey", "-r bob@example.org", "bob secret", 0, ""},
        {"ForTheFirstNamedThatItDoesNotOpenThenTheSecond", "-r alice@example.com -r bob@example.org", "bob secret", 0,
         ""},
        {"WrongForTheNamedKey", "-r bob@example.org", "alice secret", 1,
         std::string("kalmo: the message is for the private key of ") + kBob +
             ", which the passphrase given does not unlock\n"},
        {"ForNoKeyHere", "-r carol@example.net", "bob secret", 1,
         "kalmo: This message was encrypted to:\nkalmo:   carol@example.net ...no key\n"},
    };
    for (const Case& row : cases) {
        const std::string block = BlockFor(row.recipients);
        WriteFile(dir / "pass", row.passphrase + "\n");
        const int status =
            Run("decrypt --keydir " + Folder() + " --passphrase-fd 3 3<" + Quote((dir / "pass").string()), block);
        EXPECT_EQ(status, row.status) << row.name << ": " << err;
        // A message read tells whether it was signed.
        EXPECT_EQ(err, row.status == 0 ? row.err + kNotSignedLine : row.err) << row.name;
        EXPECT_EQ(out, row.status == 0 ? text : "") << row.name;
    }
}

// A private key read because a message named it is warned of as a load of
// every key would warn of it; one the message does not name is not read.
TEST_F(KalmoUnlock, AKeyReadForAMessageIsWarnedOf) {
    const fs::path tiny = folder / "tiny@example.com#.privrsa";
    fs::copy_file(kalmo::test::KeyDir() + "tiny@example.com#.privrsa", tiny);
    fs::permissions(tiny, fs::perms(0600));
    const std::string warning = "kalmo: warning: the key file " + tiny.string() + " holds a key of only 512 bits";
    // An entry for tiny's 64-byte modulus whose payload no key unwraps.
    std::string message = ForeignEntries({"tiny@example.com"}, 64);
    kalmo::ClosePreamble(message);
    message += std::string(64, 'x');
    EXPECT_EQ(Run("decrypt --keydir " + Folder(), Armoured(message)), 1);
    EXPECT_NE(err.find(warning), std::string::npos) << err;

    WriteFile(dir / "pass", "bob secret\n");
    EXPECT_EQ(Run("decrypt --keydir " + Folder() + " --passphrase-file " + Quote((dir / "pass").string()),
                  BlockFor("-r bob@example.org")),
              0)
        << err;
    EXPECT_EQ(err.find("tiny@"), std::string::npos) << err;
}

// keygen with a short passphrase typed on the terminal: warned of, then
// taken only when the person answers yes.
TEST_F(KalmoUnlock, AShortPassphraseTypedOnTheTerminalIsTakenOnlyOnYes) {
    const struct {
        const char* answer;
        int status;
    } rows[] = {{"n", 1}, {"", 1}, {"yes", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        const fs::path made = dir / ("made-" + std::string(row.answer));
        fs::create_directories(made);
        const TerminalRun run = RunOnTerminal(
            {"keygen", "-a", "jo@example.com", "--bits", "2048", "--keydir", made.string()}, "", {"short", "short", row.answer});
        EXPECT_EQ(run.status, row.status) << err;
        ASSERT_EQ(run.prompts.size(), 3u) << run.shown;
        EXPECT_EQ(run.prompts[2], "Take the short passphrase anyway? (y/N)");
        EXPECT_EQ(err.rfind("kalmo: warning: a short passphrase is easy to guess", 0), 0u) << err;
        EXPECT_EQ(fs::exists(made / "jo@example.com#.privrsa"), row.status == 0);
        if (row.status != 0) {
            EXPECT_NE(err.find("the short passphrase was not taken; no key was made"), std::string::npos) << err;
        }
    }
}

}  // namespace
