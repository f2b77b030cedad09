// Every byte `kalmo` prints for a table of command lines (standard output,
// standard error, exit status), against a recording made of the program as
// it was before its parser was rebuilt: a parser change must leave them as
// they were. Lines that get past the parser name files under /dev/null, so
// that each command fails the same way on any machine without touching a
// key folder.
//
// The second table runs decrypt on the committed messages, whole and damaged,
// and pins what each failure prints.
//
// After a change of output that is meant, record the file anew:
//   KALMO_RECORD_CLI_BYTES=1 build/tests/cli/cli_pieces_test --gtest_filter='Recorded*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "support/Scratch.h"
#include "support/TestPaths.h"

namespace kalmo::cli {
namespace {

// One command line of a table: name is the key its bytes are recorded under, and args are the
// words after the program's name.
struct Line {
    const char* name;
    std::vector<std::string> args;
};

// Each name must be unique and free of blanks: Recorded reads names with >> into a map, so a blank
// would break the reading of the file and a repeated name would keep only the last run. A new row
// fails as "not recorded" until the file is recorded anew.
const Line kLines[] = {
    // Help and version.
    {"NoWords", {}},
    {"Help", {"--help"}},
    {"HelpShort", {"-h"}},
    {"HelpWord", {"help"}},
    {"HelpWordWithMore", {"help", "encrypt", "--colour"}},
    {"Version", {"--version"}},
    {"VersionShort", {"-V"}},
    {"VersionIgnoresTheRest", {"-V", "encrypt", "--colour"}},
    {"VersionAfterCommand", {"keys", "--version"}},
    {"EncryptHelp", {"encrypt", "-h"}},
    {"DecryptHelp", {"decrypt", "--help"}},
    {"KeysHelp", {"keys", "-h"}},
    {"KeygenHelp", {"keygen", "-h"}},
    {"KeygenLongHelp", {"keygen", "--help"}},
    {"ExportHelp", {"export", "-h"}},
    {"ImportHelp", {"import", "--help"}},
    {"HelpThenUnknown", {"encrypt", "-h", "--colour"}},
    {"UnknownThenHelp", {"encrypt", "--colour", "-h"}},
    {"HelpWithValue", {"keys", "--help=foo"}},
    {"KeygenHelpWithValue", {"keygen", "--help=yes"}},
    // Unknown words.
    {"UnknownCommand", {"frobnicate"}},
    {"OptionForACommand", {"--colour"}},
    {"UnknownOption", {"keys", "--colour"}},
    {"UnknownOptionWithValue", {"keys", "--colour=red"}},
    {"UnknownShort", {"keys", "-x"}},
    {"UnknownInCluster", {"keys", "-hx"}},
    {"FirstErrorNamed", {"keys", "--colour", "--keydir"}},
    {"OptionOfAnotherCommand", {"keys", "-i", "file"}},
    {"StrayWord", {"keys", "stray"}},
    {"DoubleDash", {"keys", "--", "x"}},
    {"LoneDash", {"keys", "-"}},
    {"AttachedUnknown", {"encrypt", "--to=x"}},
    {"FlagWithValue", {"import", "--domain=yes"}},
    {"KeygenUnknown", {"keygen", "-a", "a@b", "--force"}},
    {"KeygenStray", {"keygen", "-a", "a@b", "extra"}},
    {"EncryptDoubleDash", {"encrypt", "-r", "a@b", "--", "file"}},
    // Missing values.
    {"MissingShort", {"encrypt", "-r"}},
    {"MissingLong", {"decrypt", "--subject-out"}},
    {"MissingInCluster", {"encrypt", "-hr"}},
    {"MissingKeyDir", {"keys", "--keydir"}},
    {"MissingDescriptor", {"keys", "--passphrase-fd"}},
    {"MissingInput", {"decrypt", "-i"}},
    {"MissingAfterRecipient", {"encrypt", "-r", "a@b", "-r"}},
    {"KeygenMissing", {"keygen", "-a"}},
    {"KeygenMissingLast", {"keygen", "-a", "a@b", "--keydir"}},
    {"KeygenMissingBits", {"keygen", "--bits"}},
    {"ValueLikeAnOption", {"keys", "--keydir", "--long"}},
    // Numbers.
    {"DescriptorWord", {"keys", "--passphrase-fd", "x"}},
    {"DescriptorNegative", {"keys", "--passphrase-fd=-2"}},
    {"DescriptorTrailing", {"keys", "--passphrase-fd", "3x"}},
    {"DescriptorHuge", {"keys", "--passphrase-fd", "99999999999"}},
    {"DescriptorHex", {"keys", "--passphrase-fd", "0x3", "--keydir", "/dev/null/k"}},
    {"DescriptorOctal", {"keys", "--passphrase-fd", "010", "--keydir", "/dev/null/k"}},
    {"DescriptorPlus", {"keys", "--passphrase-fd", "+3", "--keydir", "/dev/null/k"}},
    {"DescriptorBlank", {"keys", "--passphrase-fd", " 3", "--keydir", "/dev/null/k"}},
    {"BitsWord", {"keygen", "-a", "a@b", "--bits", "lots"}},
    {"BitsEmpty", {"keygen", "-a", "a@b", "--bits="}},
    {"BitsBeforeHelp", {"keygen", "--bits", "2048k", "-h"}},
    {"BitsNegative", {"keygen", "-a", "a@b", "--bits", "-4096"}},
    {"BitsHex", {"keygen", "-a", "a@b", "--bits", "0x800", "--keydir", "/dev/null/k"}},
    {"BitsLeadingZero", {"keygen", "-a", "a@b", "--bits", "02048", "--keydir", "/dev/null/k"}},
    // What a whole command line needs.
    {"NoRecipient", {"encrypt", "--keydir", "k"}},
    {"EmptyRecipient", {"encrypt", "-r", ""}},
    {"RecipientWithoutAddress", {"encrypt", "-r", "Bob <>"}},
    {"SubjectWithLineFeed", {"encrypt", "-r", "a@b", "-s", "one\ntwo"}},
    {"SubjectWithReturn", {"encrypt", "-r", "a@b", "-s", "one\r", "--keydir", "/dev/null/k", "/dev/null/in"}},
    {"InputTwice", {"decrypt", "-i", "a", "b"}},
    {"DecryptStray", {"decrypt", "in", "stray"}},
    {"StandardInputTwice", {"decrypt", "--passphrase-file", "-"}},
    {"StandardInputTwiceByDescriptor", {"decrypt", "--passphrase-fd", "0", "-"}},
    {"RecipientsFromStandardInput", {"encrypt", "-r", "a@b", "-R", "-"}},
    {"StandardOutputTwice", {"decrypt", "--subject-out", "-", "in"}},
    {"PassphraseTwice", {"keys", "--passphrase-file", "p", "--passphrase-fd", "3"}},
    {"ExportNoAddress", {"export", "-o", "key.txt"}},
    {"ExportNothing", {"export"}},
    {"ExportTwoAddresses", {"export", "a@b", "c@d"}},
    {"ExportOptionFirst", {"export", "--keydir", "/dev/null/k", "-x"}},
    {"ImportStray", {"import", "mail.txt"}},
    {"ReplaceIsImportOnly", {"export", "a@b", "--replace"}},
    {"KeygenNoAddress", {"keygen"}},
    {"KeygenBadAddress", {"keygen", "-a", "no-at-sign"}},
    {"KeygenBadOwner", {"keygen", "-a", "a@b", "-n", "two\nlines"}},
    {"KeygenBitsTooSmall", {"keygen", "-a", "a@b", "--bits", "1024"}},
    // Lines the parser takes, each run until it meets the missing files.
    {"EncryptGood", {"encrypt", "-r", "a@b", "-s", "Hi", "--keydir", "/dev/null/k", "-i", "/dev/null/in"}},
    {"EncryptAttached", {"encrypt", "-ra@b", "-o/dev/null/out", "-i/dev/null/in", "--keydir=/dev/null/k"}},
    {"EncryptEquals", {"encrypt", "--recipient=Bob <a@b>", "--subject=", "--keydir=/dev/null/k", "/dev/null/in"}},
    {"EncryptValueLikeOption", {"encrypt", "-r", "-s", "-s", "one", "--subject", "two", "--keydir", "/dev/null/k"}},
    {"EncryptRecipientsFile", {"encrypt", "-R", "/dev/null/list", "--keydir", "/dev/null/k"}},
    // A list option takes one value per occurrence: the next word is INPUT.
    {"RecipientThenInput", {"encrypt", "-r", "a@b", "/dev/null/in", "--keydir", "/dev/null/k"}},
    {"RecipientsFileThenInput", {"encrypt", "-R", "/dev/null/list", "/dev/null/in", "-r", "a@b"}},
    {"RecipientThenDoubleDash", {"encrypt", "--recipient=a@b", "--", "/dev/null/in"}},
    {"RepeatedText", {"decrypt", "-o", "/dev/null/a", "--output=/dev/null/b", "-i", "/dev/null/in", "-i/dev/null/in2"}},
    {"RepeatedNumber", {"keys", "--passphrase-fd", "x", "--passphrase-fd", "3", "--keydir", "/dev/null/k"}},
    {"NumbersBoth", {"keygen", "--passphrase-fd", "y", "--bits", "x", "-a", "a@b"}},
    {"FlagTwiceAndHelp", {"import", "--domain", "--domain", "-h"}},
    {"DecryptGood", {"decrypt", "-o", "/dev/null/out", "--keydir", "/dev/null/k", "/dev/null/in"}},
    {"DecryptDashValue", {"decrypt", "-o", "-x", "-i", "/dev/null/in"}},
    {"DecryptSubjectOut", {"decrypt", "--subject-out=/dev/null/s", "/dev/null/in"}},
    {"EncryptSign", {"encrypt", "-r", "a@b", "--sign", "/dev/null/in"}},
    {"EncryptSignNamed", {"encrypt", "-r", "a@b", "--sign=a@b", "--keydir", "/dev/null/k", "/dev/null/in"}},
    {"EncryptLocalUser", {"encrypt", "-r", "a@b", "-ua@b", "/dev/null/in"}},
    {"EncryptLocalUserMissing", {"encrypt", "-r", "a@b", "-u"}},
    {"EncryptSignWithPassphraseFromInput", {"encrypt", "-r", "a@b", "--sign", "--passphrase-file", "-"}},
    {"EncryptRequireSignature", {"encrypt", "-r", "a@b", "--require-signature"}},
    {"DecryptRequireSignature", {"decrypt", "--require-signature", "--keydir", "/dev/null/k", "/dev/null/in"}},
    {"DecryptSign", {"decrypt", "--sign", "/dev/null/in"}},
    {"KeysGood", {"keys", "--keydir", "/dev/null/k"}},
    {"KeysFlags", {"keys", "--long", "--check", "--long", "--keydir=/dev/null/k"}},
    {"KeysEmptyKeyDir", {"keys", "--keydir=", "--keydir", "/dev/null/k"}},
    {"KeysPassphraseFile", {"keys", "--passphrase-file", "/dev/null/p", "--keydir", "/dev/null/k"}},
    {"ExportGood", {"export", "a@b", "--keydir", "/dev/null/k"}},
    {"ExportAddressLast", {"export", "--output=/dev/null/o", "Alice <a@b>", "--keydir", "/dev/null/k"}},
    {"ImportGood", {"import", "-i", "/dev/null/in", "--replace", "--domain", "--keydir", "/dev/null/k"}},
    {"KeygenGood", {"keygen", "-a", "jo@example.com", "-n", "Jo", "--bits=4096", "--keydir", "/dev/null/k"}},
    {"KeygenAttached", {"keygen", "-ajo@example.com", "-nJo", "--keydir=/dev/null/k"}},
};

// Decrypt runs that fail, on the committed messages and keys: words in
// braces name files laid out in a scratch directory by DecryptFiles ({keys}:
// Alice's and Bob's private keys and every public key; {nokeys}: the public
// keys only; {bobonly}: Bob's private key and every public key).
const Line kDecryptLines[] = {
    {"DecryptWrongKey", {"decrypt", "--keydir", "{bobonly}", "--passphrase-file", "{pass}", "{one}"}},
    {"DecryptNoPrivateKey", {"decrypt", "--keydir", "{nokeys}", "{one}"}},
    {"DecryptLockedWrongPassphrase", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{wrong}", "{one}"}},
    {"DecryptLockedEmptyPassphrase", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{empty}", "{one}"}},
    {"DecryptDamaged", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{pass}", "{damaged}"}},
    {"DecryptCutShort", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{pass}", "{cut}"}},
    {"DecryptEndLineBroken", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{pass}", "{broken}"}},
    {"DecryptForeignLine", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{pass}", "{foreign}"}},
    {"DecryptHeadLost", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{pass}", "{headless}"}},
    {"DecryptGroupOpen", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{pass}", "{open}"}},
    {"DecryptNoBlock", {"decrypt", "--keydir", "{keys}", "{words}"}},
    {"DecryptTwoForOthers", {"decrypt", "--keydir", "{nokeys}", "{two}"}},
    {"DecryptNulBytes", {"decrypt", "--keydir", "{keys}", "--passphrase-file", "{pass}", "-o", "{out}", "{nul}"}},
};

// What one run printed: the value RunCommandLine returned, and the bytes captured from standard
// output and standard error.
struct Printed {
    int status = 0;
    std::string out;
    std::string err;
};

Printed RunLine(const Line& line) {
    // argv[0] is "kalmo", as a shell would pass it, so the table's words start at argv[1].
    std::vector<std::string> words{"kalmo"};
    words.insert(words.end(), line.args.begin(), line.args.end());
    std::vector<char*> argv;
    // The pointers point into words, which lives until RunLine returns, so they stay valid for the
    // whole call; the null entry at the end matches the argv a C program's main receives.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Both streams are captured before the call and collected right after it, so the result holds
    // only what this command line printed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Printed printed;
    printed.status = RunCommandLine(static_cast<int>(words.size()), argv.data());
    printed.out = testing::internal::GetCapturedStdout();
    printed.err = testing::internal::GetCapturedStderr();
    return printed;
}

// The file: per line of the table "case NAME", "status N", then "out N" and
// "err N" each followed by N bytes and a line feed.
void Write(std::ostream& file, const std::string& name, const Printed& p) {
    // For a run with status 1, no standard output and "kalmo: x\n" on standard error, this writes
    // "case Name\nstatus 1\nout 0\n\nerr 9\nkalmo: x\n\n". The byte counts let the printed text
    // hold line feeds or any other byte without ending its block.
    file << "case " << name << "\nstatus " << p.status << '\n';
    file << "out " << p.out.size() << '\n' << p.out << '\n';
    file << "err " << p.err.size() << '\n' << p.err << '\n';
}

std::string Block(std::istream& file, const char* label) {
    std::string word;
    std::size_t size = 0;
    // The label and the count are read as words; get() then takes the line feed after the count,
    // so read starts at the first printed byte.
    file >> word >> size;
    file.get();
    // A label other than the one expected gives a marker text instead of bytes, so the comparison
    // shows which block could not be found.
    if (word != label) return "(no " + std::string(label) + ")";
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    // Skips the line feed Write put after the bytes, leaving the stream at the next label.
    file.get();
    return bytes;
}

// Reads the recording into a map by name. The loop ends at the end of the file, at a word other
// than "case", or at once if the file cannot be opened; in that last case every lookup fails as
// "not recorded".
std::map<std::string, Printed> Recorded() {
    std::ifstream file(KALMO_CLI_BYTES, std::ios::binary);
    std::map<std::string, Printed> recorded;
    std::string word, name;
    while (file >> word >> name && word == "case") {
        Printed& p = recorded[name];
        // The word before the status is read but not checked; get() takes the line feed after the
        // number.
        file >> word >> p.status;
        file.get();
        p.out = Block(file, "out");
        p.err = Block(file, "err");
    }
    return recorded;
}

// The whole file in binary mode, so the message bytes reach the damaged copies unchanged.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The key folders and messages the decrypt lines name, by their word.
std::map<std::string, std::string> DecryptFiles(const test::Scratch& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    // folder makes a key folder of that name in the scratch directory from the test keys: every
    // file except those whose name starts with "tiny@", and of the .privrsa private keys only
    // those listed. Private keys get mode 0600 and the others 0644, whatever modes the copies came
    // with.
    const auto folder = [&](const char* name, const std::vector<std::string>& privates) {
        const std::string path = dir.Path(name);
        fs::create_directories(path);
        for (const auto& e : fs::directory_iterator(test::KeyDir())) {
            const std::string file = e.path().filename().string();
            const bool isPrivate = e.path().extension() == ".privrsa";
            if (file.starts_with("tiny@")) continue;
            if (isPrivate && std::find(privates.begin(), privates.end(), file) == privates.end()) continue;
            fs::copy(e.path(), path);
            fs::permissions(path + "/" + file, isPrivate ? fs::perms(0600) : fs::perms(0644));
        }
        // The braced word, such as "{keys}", is what kDecryptLines use for this folder.
        files[std::string("{") + name + "}"] = path;
    };
    folder("keys", {"alice@example.com#.privrsa", "bob@example.org#.privrsa"});
    folder("nokeys", {});
    folder("bobonly", {"bob@example.org#.privrsa"});
    // text writes the bytes to a file of that name in the scratch directory and maps the braced
    // word to its path.
    const auto text = [&](const char* name, const std::string& bytes) {
        WriteAll(dir.Path(name), bytes);
        files[std::string("{") + name + "}"] = dir.Path(name);
    };
    text("pass", "alice secret\n");
    text("wrong", "not it\n");
    text("empty", "");
    text("words", "just words, no block\n");
    const std::string one = ReadAll(test::DataDir() + "/messages/one-recipient.kalmo");
    text("one", one);
    text("two", ReadAll(test::DataDir() + "/messages/two-recipients.kalmo"));
    text("nul", ReadAll(test::DataDir() + "/messages/nul-bytes.kalmo"));
    std::string damaged = one;
    // end is the offset of the first "--End" in the message; each damaged copy below starts as a
    // copy of one, and the flip changes no length, so end is the same offset in broken and open.
    const std::size_t end = damaged.find("--End");
    char& c = damaged[end - 20];
    // The byte 20 before "--End" becomes 'B' if it was 'A' and 'A' otherwise, so it always differs
    // while the message keeps its length and its lines.
    c = c == 'A' ? 'B' : 'A';
    text("damaged", damaged);
    // The first half of the message, by bytes, with its end missing.
    text("cut", one.substr(0, one.size() / 2));
    std::string broken = one;
    // A line break 9 bytes after the start of "--End" splits that line in two.
    broken.insert(end + 9, "\r\n");
    text("broken", broken);
    std::string foreign = one;
    // A line that is not base64 goes in after the message's second line: the inner find starts
    // past the first line feed, so the outer one finds the second.
    foreign.insert(foreign.find('\n', foreign.find('\n') + 1) + 1, "not base64 at all!\r\n");
    text("foreign", foreign);
    std::string headless = one;
    const std::size_t body = headless.find('\n') + 1;
    // Erases the second line with its line feed: from just after the first line feed through the
    // next one.
    headless.erase(body, headless.find('\n', body) + 1 - body);
    text("headless", headless);
    std::string open = one;
    // Removes the single byte 3 before "--End".
    open.erase(end - 3, 1);
    text("open", open);
    // Only a path: no file is made here, and the DecryptNulBytes row names it as the output.
    files["{out}"] = dir.Path("out");
    return files;
}

// A decrypt line with its words put in, run; the scratch path is put back
// as "{dir}" in what it printed.
Printed RunDecryptLine(const Line& line, const std::map<std::string, std::string>& files, const std::string& root) {
    // Words in braces that are found in files become their paths; any other word, such as
    // "decrypt" or "-o", is passed as it is.
    Line filled{line.name, {}};
    for (const std::string& word : line.args) {
        const auto found = files.find(word);
        filled.args.push_back(found == files.end() ? word : found->second);
    }
    Printed printed = RunLine(filled);
    for (std::string* text : {&printed.out, &printed.err}) {
        // Every occurrence of the scratch root in both outputs becomes "{dir}", so the recording
        // does not depend on where the scratch directory was made in a given run.
        for (std::size_t at; (at = text->find(root)) != std::string::npos;) text->replace(at, root.size(), "{dir}");
    }
    return printed;
}

TEST(RecordedCommandLines, PrintTheSameBytes) {
    // With KALMO_RECORD_CLI_BYTES set, both tables are run and written to the recording, truncated
    // first, in table order, and the test is skipped instead of comparing the runs with
    // themselves. The decrypt lines are recorded here too, so one recording run covers both tests.
    if (std::getenv("KALMO_RECORD_CLI_BYTES") != nullptr) {
        std::ofstream file(KALMO_CLI_BYTES, std::ios::binary | std::ios::trunc);
        for (const Line& line : kLines) Write(file, line.name, RunLine(line));
        const test::Scratch dir("kalmo-bytes");
        const auto files = DecryptFiles(dir);
        for (const Line& line : kDecryptLines) Write(file, line.name, RunDecryptLine(line, files, dir.Path()));
        GTEST_SKIP() << "recorded " << KALMO_CLI_BYTES;
    }
    const std::map<std::string, Printed> recorded = Recorded();
    // Without the variable, only kLines are compared here; kDecryptLines are compared by the next
    // test. ASSERT_NE ends the test at the first line the recording lacks, and SCOPED_TRACE names
    // the line in every failure.
    for (const Line& line : kLines) {
        SCOPED_TRACE(line.name);
        const auto found = recorded.find(line.name);
        ASSERT_NE(found, recorded.end()) << "not recorded";
        const Printed now = RunLine(line);
        EXPECT_EQ(now.status, found->second.status);
        EXPECT_EQ(now.out, found->second.out);
        EXPECT_EQ(now.err, found->second.err);
    }
}

TEST(RecordedCommandLines, DecryptFailuresPrintTheSameBytes) {
    const std::map<std::string, Printed> recorded = Recorded();
    // A fresh scratch directory with the same files as at recording time; its root differs from
    // run to run, which the "{dir}" substitution in RunDecryptLine absorbs.
    const test::Scratch dir("kalmo-bytes");
    const auto files = DecryptFiles(dir);
    for (const Line& line : kDecryptLines) {
        SCOPED_TRACE(line.name);
        const auto found = recorded.find(line.name);
        ASSERT_NE(found, recorded.end()) << "not recorded";
        const Printed now = RunDecryptLine(line, files, dir.Path());
        EXPECT_EQ(now.status, found->second.status);
        EXPECT_EQ(now.out, found->second.out);
        EXPECT_EQ(now.err, found->second.err);
    }
}

}  // namespace
}  // namespace kalmo::cli
