// The command-line parser: the forms a value may take, and the exact text
// of each usage error in the wording of its command.
#include "cli/CliArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cli/CliTexts.h"
#include "cli/CommandLine.h"
#include "keys/KeyGen.h"
#include "platform/Version.h"

namespace kalmo::cli {
namespace {

// Builds an argc/argv pair from words, with "kalmo" as argv[0] so the given words start at
// argv[1].
struct Argv {
    explicit Argv(const std::vector<std::string>& args) : words{"kalmo"} {
        words.insert(words.end(), args.begin(), args.end());
        // The pointers are taken only after words is complete; growing words afterwards could move
        // the strings they point into.
        for (std::string& w : words) pointers.push_back(w.data());
        // argv[argc] is a null pointer, as a C main receives it.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    // Hands out writable pointers into words, so the strings stay owned by this Argv and live as
    // long as it does.
    char** argv() { return pointers.data(); }

    std::vector<std::string> words;
    std::vector<char*> pointers;
};

// Ties references to the listed fields into one tuple, so a single EXPECT_EQ compares them member
// by member and prints both sides on a mismatch.
auto Fields(const CliArguments& a) {
    return std::tie(a.command, a.help, a.version, a.keyDir, a.passphraseFile, a.passphraseFd, a.recipients,
                    a.recipientFiles, a.subject, a.input, a.output, a.subjectOut, a.address, a.owner, a.bits,
                    a.fingerprint, a.qrFile);
}

// One accepted command line: its words after the program name, and a function that writes the
// expected result into a default CliArguments.
struct AcceptedCase {
    const char* name;
    std::vector<std::string> args;
    // Fields the function leaves alone keep their defaults, so the comparison also checks that
    // Parse left the listed fields untouched.
    void (*expect)(CliArguments&);
};

class Accepted : public testing::TestWithParam<AcceptedCase> {};

// Parses the row's words and compares the result with the row's expectation, as far as Fields
// reaches.
TEST_P(Accepted, FillsTheFields) {
    Argv line(GetParam().args);
    CliArguments parsed;
    std::string reason;
    // On failure the reason Parse gave is printed, and the comparison is skipped.
    ASSERT_TRUE(parsed.Parse(line.argc(), line.argv(), reason)) << reason;
    CliArguments expected;
    GetParam().expect(expected);
    EXPECT_EQ(Fields(parsed), Fields(expected));
}

// Each row's expectation is set on a default CliArguments.
INSTANTIATE_TEST_SUITE_P(
    Table, Accepted,
    testing::Values(
        AcceptedCase{"EveryEncryptOption",
                     {"encrypt", "--keydir", "k", "--passphrase-file", "p", "-r", "a@b", "--recipient", "c@d", "-s",
                      "Hi", "-i", "in", "-o", "out"},
                     [](CliArguments& a) {
                         a.command = Command::Encrypt;
                         a.keyDir = "k";
                         a.passphraseFile = "p";
                         a.recipients = {"a@b", "c@d"};
                         a.subject = "Hi";
                         a.input = "in";
                         a.output = "out";
                     }},
        // "--name=" gives an empty value and leaves the next word alone.
        AcceptedCase{"EqualsForms",
                     {"encrypt", "--recipient=a@b", "--subject=", "--input=-", "--keydir=k=v"},
                     [](CliArguments& a) {
                         a.command = Command::Encrypt;
                         // Only the first "=" splits name from value, so "--keydir=k=v" gives the
                         // directory "k=v"; "--subject=" gives an empty subject, the same as the
                         // default.
                         a.keyDir = "k=v";
                         a.recipients = {"a@b"};
                         a.input = "-";
                     }},
        AcceptedCase{"AttachedShortValue",
                     {"encrypt", "-ra@b", "-R-", "-oout", "-iin", "--passphrase-fd=3"},
                     [](CliArguments& a) {
                         a.command = Command::Encrypt;
                         a.recipients = {"a@b"};
                         // A short option's value may follow it in the same word, even a lone
                         // dash: "-R-" gives the recipient file "-".
                         a.recipientFiles = {"-"};
                         a.input = "in";
                         a.output = "out";
                         // The descriptor is read from the text "3" into a number.
                         a.passphraseFd = 3;
                     }},
        // Recipients as mail programs show them become their addresses.
        AcceptedCase{"RecipientsAsMailShowsThem",
                     {"encrypt", "-r", "Bob Example <bob@example.net>", "-r", "  carol@example.net ", "-R", "list",
                      "-R", "more", "-rJo <jo@x.org>"},
                     [](CliArguments& a) {
                         a.command = Command::Encrypt;
                         a.recipients = {"bob@example.net", "carol@example.net", "jo@x.org"};
                         // -R values are kept exactly as given, with no address reduction.
                         a.recipientFiles = {"list", "more"};
                     }},
        // The input as a word of its own; "-" names the standard streams.
        AcceptedCase{"PositionalInput",
                     {"decrypt", "mail.txt", "-o", "-", "--passphrase-fd", "0"},
                     [](CliArguments& a) {
                         a.command = Command::Decrypt;
                         // A word that is not an option becomes the input when no input was named
                         // yet.
                         a.input = "mail.txt";
                         a.output = "-";
                         // Descriptor 0 with a named input file raises no clash; with "-" as
                         // input, the same descriptor is refused
                         // (StandardInputForTextAndDescriptor).
                         a.passphraseFd = 0;
                     }},
        AcceptedCase{"PassphraseFromStandardInput",
                     {"decrypt", "--passphrase-file", "-", "in.kalmo"},
                     [](CliArguments& a) {
                         a.command = Command::Decrypt;
                         // The passphrase may come from standard input only because the text comes
                         // from a named file here.
                         a.passphraseFile = "-";
                         a.input = "in.kalmo";
                     }},
        // A value may start with a dash; a later value replaces an earlier one.
        AcceptedCase{"ValueLikeAnOption",
                     {"encrypt", "-r", "-s", "-s", "one", "--subject", "two"},
                     [](CliArguments& a) {
                         a.command = Command::Encrypt;
                         // The word after -r is its value even when it looks like an option, so
                         // "-s" becomes a recipient, and "two" replaces the earlier subject "one".
                         a.recipients = {"-s"};
                         a.subject = "two";
                     }},
        // A subject is trimmed before it is judged, as the window does.
        AcceptedCase{"SubjectEndingInLineBreak",
                     {"encrypt", "-r", "a@b", "-s", " one\r\n"},
                     [](CliArguments& a) {
                         a.command = Command::Encrypt;
                         a.recipients = {"a@b"};
                         // The field keeps the subject untrimmed. Its trailing CR LF passes the
                         // check, while a CR or LF inside it is refused (SubjectWithCr,
                         // SubjectWithLf).
                         a.subject = " one\r\n";
                     }},
        AcceptedCase{"Decrypt",
                     {"decrypt", "--subject-out=s", "-o", "o", "-i", "i"},
                     [](CliArguments& a) {
                         a.command = Command::Decrypt;
                         a.input = "i";
                         a.output = "o";
                         a.subjectOut = "s";
                     }},
        AcceptedCase{"KeysWithEmptyKeyDir", {"keys", "--keydir="}, [](CliArguments& a) { a.command = Command::Keys; }},
        AcceptedCase{"KeysLongChecked",
                     {"keys", "--check", "--long"},
                     [](CliArguments& a) {
                         a.command = Command::Keys;
                         a.longList = a.check = true;
                     }},
        // export's address may come before or after its options.
        AcceptedCase{"ExportAddressFirst",
                     {"export", "alice@example.com", "-o", "key.txt"},
                     [](CliArguments& a) {
                         a.command = Command::Export;
                         // export takes its address as a positional word, before or after its
                         // options.
                         a.address = "alice@example.com";
                         a.output = "key.txt";
                     }},
        AcceptedCase{"ExportAddressLast",
                     {"export", "--output=key.txt", "Alice <alice@example.com>"},
                     [](CliArguments& a) {
                         a.command = Command::Export;
                         // Unlike -r values, export's address is kept as given, display name
                         // included.
                         a.address = "Alice <alice@example.com>";
                         a.output = "key.txt";
                     }},
        AcceptedCase{"ImportReplacing",
                     {"import", "-i", "mail.txt", "--replace"},
                     [](CliArguments& a) {
                         a.command = Command::Import;
                         a.input = "mail.txt";
                         a.replace = true;
                     }},
        // Help skips the checks of a complete command line.
        AcceptedCase{"HelpWithoutRecipient",
                     {"encrypt", "-h"},
                     [](CliArguments& a) {
                         a.command = Command::Encrypt;
                         // With help set, the missing recipient that NoRecipient refuses is not
                         // reported.
                         a.help = true;
                     }},
        AcceptedCase{"Keygen",
                     {"keygen", "-a", "jo@example.com", "-n", "Jo Example", "--bits=4096", "--keydir", "d",
                      "--passphrase-file", "p"},
                     [](CliArguments& a) {
                         a.command = Command::Keygen;
                         a.keyDir = "d";
                         a.passphraseFile = "p";
                         a.address = "jo@example.com";
                         a.owner = "Jo Example";
                         a.bits = 4096;
                     }},
        // Numbers are decimal: a leading zero makes no octal number.
        AcceptedCase{"DecimalNumbers",
                     {"keygen", "-a", "jo@example.com", "--bits", "02048", "--passphrase-fd=010"},
                     [](CliArguments& a) {
                         a.command = Command::Keygen;
                         a.address = "jo@example.com";
                         // "02048" reads as 2048, and the descriptor "010" below reads as ten, not
                         // eight.
                         a.bits = 2048;
                         a.passphraseFd = 10;
                     }},
        AcceptedCase{"KeygenHelp",
                     {"keygen", "--help"},
                     [](CliArguments& a) {
                         a.command = Command::Keygen;
                         a.help = true;
                     }},
        // A fingerprint pasted unquoted arrives as sixteen words.
        AcceptedCase{"VerifyJoinsTheFingerprintsWords",
                     {"verify", "bob@example.org", "C45C", "2EEE", "9359", "--keydir", "k"},
                     [](CliArguments& a) {
                         a.command = Command::Verify;
                         a.address = "bob@example.org";
                         // The words after the address are joined with single spaces: "C45C",
                         // "2EEE" and "9359" give "C45C 2EEE 9359". The --keydir after them is
                         // still taken as an option.
                         a.fingerprint = "C45C 2EEE 9359";
                         a.keyDir = "k";
                     }},
        AcceptedCase{"BackupToAFolder",
                     {"backup", "-o", "/media/stick", "alice@example.com"},
                     [](CliArguments& a) {
                         a.command = Command::Backup;
                         a.address = "alice@example.com";
                         // For backup, -o names a folder and the positional word is the address.
                         a.output = "/media/stick";
                     }},
        AcceptedCase{"RestoreAFile",
                     {"restore", "--passphrase-file", "p", "alice#.privrsa"},
                     [](CliArguments& a) {
                         a.command = Command::Restore;
                         a.passphraseFile = "p";
                         // restore takes its one positional word as the input file.
                         a.input = "alice#.privrsa";
                     }},
        AcceptedCase{"ExportAsQrPicture",
                     {"export", "--qr", "alice.png", "alice@example.com"},
                     [](CliArguments& a) {
                         a.command = Command::Export;
                         a.address = "alice@example.com";
                         a.qrFile = "alice.png";
                     }},
        AcceptedCase{"GeneralHelp", {"help", "encrypt"}, [](CliArguments& a) { a.help = true; }},
        AcceptedCase{"GeneralHelpShort", {"-h"}, [](CliArguments& a) { a.help = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused command line and the exact reason text Parse must give for it.
struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    std::string reason;
};

class Refused : public testing::TestWithParam<RefusedCase> {};

// Parse must return false and leave exactly the row's reason.
TEST_P(Refused, GivesTheExactReason) {
    Argv line(GetParam().args);
    CliArguments parsed;
    std::string reason;
    EXPECT_FALSE(parsed.Parse(line.argc(), line.argv(), reason));
    EXPECT_EQ(reason, GetParam().reason);
}

// The general commands word errors as "unknown option: X" and "option needs a value: X", while
// keygen writes "unknown option X" and "option X needs a value". For example, in "-hr" the h is
// taken as a flag and the r ends the word with no value, giving "option needs a value: -r".
// 2147483648, one past the largest 32-bit int, is refused as a descriptor. A --bits error is still
// reported with -h after it.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    testing::Values(
        RefusedCase{"NoCommand", {}, "no command given"},
        RefusedCase{"UnknownCommand", {"frobnicate"}, "unknown command: frobnicate"},
        RefusedCase{"OptionForACommand", {"--colour"}, "unknown command: --colour"},
        RefusedCase{"UnknownOption", {"keys", "--colour"}, "unknown option: --colour"},
        RefusedCase{"UnknownOptionWithValue", {"keys", "--colour=red"}, "unknown option: --colour=red"},
        RefusedCase{"FirstErrorNamed", {"keys", "--colour", "--keydir"}, "unknown option: --colour"},
        RefusedCase{"OptionOfAnotherCommand", {"keys", "-i", "file"}, "unknown option: -i"},
        RefusedCase{"StrayWord", {"decrypt", "in", "stray"}, "unexpected argument: stray"},
        RefusedCase{"StrayWordForKeys", {"keys", "stray"}, "unexpected argument: stray"},
        RefusedCase{"InputTwice", {"decrypt", "-i", "a", "b"}, kInputTwice},
        RefusedCase{"EmptyRecipient", {"encrypt", "-r", ""}, "not a recipient: \"\""},
        RefusedCase{"RecipientWithoutAddress", {"encrypt", "-r", "Bob <>"}, "not a recipient: \"Bob <>\""},
        RefusedCase{"StandardInputForTextAndPassphrase", {"decrypt", "--passphrase-file", "-"}, kStandardInputTwice},
        RefusedCase{"StandardInputForTextAndDescriptor", {"decrypt", "--passphrase-fd", "0", "-"}, kStandardInputTwice},
        RefusedCase{"StandardInputForTextAndRecipients", {"encrypt", "-R", "-"}, kStandardInputTwice},
        RefusedCase{"StandardOutputTwice", {"decrypt", "--subject-out", "-", "in"}, kStandardOutputTwice},
        RefusedCase{"PassphraseTwice", {"keys", "--passphrase-file", "p", "--passphrase-fd", "3"}, kPassphraseTwice},
        RefusedCase{"NegativeDescriptor", {"keys", "--passphrase-fd", "-2"}, std::string(kBadDescriptor) + "-2"},
        RefusedCase{"DoubleDash", {"keys", "--", "x"}, "unknown option: --"},
        RefusedCase{"LoneDash", {"keys", "-"}, "unknown option: -"},
        RefusedCase{"MissingShortValue", {"encrypt", "-r"}, "option needs a value: -r"},
        RefusedCase{"MissingLongValue", {"decrypt", "--subject-out"}, "option needs a value: --subject-out"},
        RefusedCase{"MissingValueInCluster", {"encrypt", "-hr"}, "option needs a value: -r"},
        RefusedCase{"FlagWithValue", {"keys", "--help=foo"}, "unknown option: --help=foo"},
        RefusedCase{"NoRecipient", {"encrypt", "--keydir", "k"}, kNoRecipient},
        RefusedCase{"ExportNoAddress", {"export", "-o", "key.txt"}, kExportNoAddress},
        RefusedCase{"ExportTwoAddresses", {"export", "a@b", "c@d"}, "unexpected argument: c@d"},
        RefusedCase{"ImportStrayWord", {"import", "mail.txt"}, "unexpected argument: mail.txt"},
        RefusedCase{"ReplaceIsImportOnly", {"export", "a@b", "--replace"}, "unknown option: --replace"},
        RefusedCase{"VerifyNoFingerprint", {"verify", "bob@example.org"}, kVerifyUsage},
        RefusedCase{"BackupNoFolder", {"backup", "alice@example.com"}, kBackupUsage},
        RefusedCase{"BackupNoAddress", {"backup", "-o", "dir"}, kBackupUsage},
        RefusedCase{"BackupToStandardOutput", {"backup", "a@b", "-o", "-"}, kBackupUsage},
        RefusedCase{"RestoreNoFile", {"restore"}, kRestoreUsage},
        RefusedCase{"RestoreTwoFiles", {"restore", "a", "b"}, "unexpected argument: b"},
        RefusedCase{"QrIsForKeysPassedOn", {"encrypt", "-r", "a@b", "--qr", "x.png"}, "unknown option: --qr"},
        RefusedCase{"SubjectWithCr", {"encrypt", "-r", "a@b", "-s", "one\rtwo"}, kSubjectLineBreak},
        RefusedCase{"SubjectWithLf", {"encrypt", "-r", "a@b", "-s", "one\ntwo"}, kSubjectLineBreak},
        RefusedCase{"KeygenNoAddress", {"keygen"}, "an address (-a) is required"},
        RefusedCase{"KeygenUnknownOption", {"keygen", "-a", "a@b", "--force"}, "unknown option --force"},
        RefusedCase{"KeygenStrayWord", {"keygen", "-a", "a@b", "extra"}, "unknown option extra"},
        RefusedCase{"KeygenMissingValue", {"keygen", "-a"}, "option -a needs a value"},
        RefusedCase{"KeygenBitsNotANumber",
                    {"keygen", "-a", "a@b", "--bits", "lots"},
                    "--bits needs a whole number, not \"lots\""},
        RefusedCase{"KeygenBitsEmpty", {"keygen", "-a", "a@b", "--bits="}, "--bits needs a whole number, not \"\""},
        RefusedCase{"KeygenBitsNotHiddenByHelp",
                    {"keygen", "--bits", "2048k", "-h"},
                    "--bits needs a whole number, not \"2048k\""},
        RefusedCase{"HexDescriptor", {"keys", "--passphrase-fd", "0x3"}, "--passphrase-fd needs a whole number, not \"0x3\""},
        RefusedCase{"DescriptorTooLarge",
                    {"keys", "--passphrase-fd", "2147483648"},
                    "--passphrase-fd needs a whole number, not \"2147483648\""},
        RefusedCase{"KeygenBitsOutOfRange", {"keygen", "-a", "a@b", "--bits", "-4096"}, kBadKeyBits},
        RefusedCase{"KeygenBadAddress",
                    {"keygen", "-a", "no-at-sign"},
                    std::string(kBadAddress) + ": \"no-at-sign\": it holds no \"@\""},
        RefusedCase{"KeygenFlagWithValue", {"keygen", "--help=yes"}, "unknown option --help=yes"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the program prints: help on standard output, a usage error with its
// command's prefix and hint on standard error.
struct PrintedCase {
    // The row's name, which becomes the test's suffix.
    const char* name;
    std::vector<std::string> args;
    // The exit status RunCommandLine must return: 0 for help and version, 2 for a usage error.
    int status;
    // The exact bytes expected on standard output; empty means nothing may be printed there.
    std::string out;
    // The exact bytes expected on standard error.
    std::string err;
};

class Printed : public testing::TestWithParam<PrintedCase> {};

// The version line printed by both --version and -V: the program name, a space, kVersion and a
// line feed.
const std::string kVersionLine = std::string("kalmo ") + kVersion + "\n";

// Runs the whole command line and checks its status and every byte written to both streams.
TEST_P(Printed, ExactBytes) {
    Argv line(GetParam().args);
    // Both captures must start before RunCommandLine runs, or its output would reach the real
    // streams.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunCommandLine(line.argc(), line.argv());
    // Each stream's text is read back once, after the run.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(out, GetParam().out);
    EXPECT_EQ(err, GetParam().err);
}

// Help goes to standard output with status 0. "decrypt -h" prints the general usage, while "keygen
// -h" prints keygen's own. A usage error goes to standard error with status 2, each line prefixed
// "kalmo:". The error is followed by the general hint for most commands, or by keygen's usage
// lines for keygen.
INSTANTIATE_TEST_SUITE_P(Table, Printed,
                         testing::Values(PrintedCase{"Help", {"--help"}, 0, kUsage, ""},
                                         PrintedCase{"CommandHelp", {"decrypt", "-h"}, 0, kUsage, ""},
                                         PrintedCase{"KeygenHelp", {"keygen", "-h"}, 0, kKeygenUsage, ""},
                                         PrintedCase{
                                             "UsageError",
                                             {"keys", "--colour"},
                                             2,
                                             "",
                                             "kalmo: unknown option: --colour\n"
                                             "kalmo:   Try 'kalmo --help' for the commands and their options.\n"},
                                         PrintedCase{"KeygenUsageError",
                                                     {"keygen", "-a", "a@b", "--keydir"},
                                                     2,
                                                     "",
                                                     "kalmo: option --keydir needs a value\n"
                                                     "kalmo:   usage: kalmo keygen -a ADDRESS [-n OWNER] [--bits N] "
                                                     "[--keydir DIR]\n"
                                                     "kalmo:                       [--passphrase-file FILE | "
                                                     "--passphrase-fd N]\n"},
                                         PrintedCase{"Version", {"--version"}, 0, kVersionLine, ""},
                                         PrintedCase{"ShortVersion", {"-V"}, 0, kVersionLine, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalmo::cli
