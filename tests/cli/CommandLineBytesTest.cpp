// Every byte `kalmo` prints for a table of command lines (standard output,
// standard error, exit status), against a recording made of the program as
// it was before its parser was rebuilt: a parser change must leave them as
// they were. Lines that get past the parser name files under /dev/null, so
// that each command fails the same way on any machine without touching a
// key folder.
//
// After a change of output that is meant, record the file anew:
//   KALMO_RECORD_CLI_BYTES=1 build/tests/cli/cli_pieces_test --gtest_filter='Recorded*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace kalmo::cli {
namespace {

struct Line {
    const char* name;
    std::vector<std::string> args;
};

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

struct Printed {
    int status = 0;
    std::string out;
    std::string err;
};

Printed RunLine(const Line& line) {
    std::vector<std::string> words{"kalmo"};
    words.insert(words.end(), line.args.begin(), line.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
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
    file << "case " << name << "\nstatus " << p.status << '\n';
    file << "out " << p.out.size() << '\n' << p.out << '\n';
    file << "err " << p.err.size() << '\n' << p.err << '\n';
}

std::string Block(std::istream& file, const char* label) {
    std::string word;
    std::size_t size = 0;
    file >> word >> size;
    file.get();
    if (word != label) return "(no " + std::string(label) + ")";
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    file.get();
    return bytes;
}

std::map<std::string, Printed> Recorded() {
    std::ifstream file(KALMO_CLI_BYTES, std::ios::binary);
    std::map<std::string, Printed> recorded;
    std::string word, name;
    while (file >> word >> name && word == "case") {
        Printed& p = recorded[name];
        file >> word >> p.status;
        file.get();
        p.out = Block(file, "out");
        p.err = Block(file, "err");
    }
    return recorded;
}

TEST(RecordedCommandLines, PrintTheSameBytes) {
    if (std::getenv("KALMO_RECORD_CLI_BYTES") != nullptr) {
        std::ofstream file(KALMO_CLI_BYTES, std::ios::binary | std::ios::trunc);
        for (const Line& line : kLines) Write(file, line.name, RunLine(line));
        GTEST_SKIP() << "recorded " << KALMO_CLI_BYTES;
    }
    const std::map<std::string, Printed> recorded = Recorded();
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

}  // namespace
}  // namespace kalmo::cli
