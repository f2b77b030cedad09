#include "cli/CliArguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <utility>

#include "cli/CliTexts.h"
#include "cli/Recipients.h"
#include "road/Cleartext.h"

namespace kalmo::cli {
namespace {

// The words that may follow "kalmo", and the field a word that is no option
// fills, for a command that takes one.
struct CommandWord {
    std::string_view word;
    Command command;
    std::string CliArguments::*positional = nullptr;
};

const CommandWord kCommandWords[] = {
    {"encrypt", Command::Encrypt},
    {"decrypt", Command::Decrypt},
    {"keys", Command::Keys},
    {"keygen", Command::Keygen},
    {"export", Command::Export, &CliArguments::address},
    {"import", Command::Import},
    {"help", Command::None},
    {"-h", Command::None},
    {"--help", Command::None},
};

constexpr unsigned Bit(Command c) { return 1u << static_cast<unsigned>(c); }
constexpr unsigned kEncrypt = Bit(Command::Encrypt);
constexpr unsigned kDecrypt = Bit(Command::Decrypt);
constexpr unsigned kKeys = Bit(Command::Keys);
constexpr unsigned kKeygen = Bit(Command::Keygen);
constexpr unsigned kExport = Bit(Command::Export);
constexpr unsigned kImport = Bit(Command::Import);
constexpr unsigned kEveryCommand = kEncrypt | kDecrypt | kKeys | kKeygen | kExport | kImport;

// One option: its names as CLI11 spells them, the commands that take it, and
// the one field it fills (a text, a repeatable text, a whole number or a flag).
struct OptionSpec {
    const char* names;
    unsigned commands;
    std::string CliArguments::*text = nullptr;
    std::vector<std::string> CliArguments::*list = nullptr;
    int CliArguments::*number = nullptr;
    bool CliArguments::*flag = nullptr;
};

const OptionSpec kOptions[] = {
    {.names = "-h,--help", .commands = kEveryCommand, .flag = &CliArguments::help},
    {.names = "--keydir", .commands = kEveryCommand, .text = &CliArguments::keyDir},
    {.names = "--passphrase-file", .commands = kEveryCommand, .text = &CliArguments::passphraseFile},
    {.names = "-r,--recipient", .commands = kEncrypt, .list = &CliArguments::recipients},
    {.names = "-s,--subject", .commands = kEncrypt, .text = &CliArguments::subject},
    {.names = "-i,--input", .commands = kEncrypt | kDecrypt | kImport, .text = &CliArguments::input},
    {.names = "-o,--output", .commands = kEncrypt | kDecrypt | kExport, .text = &CliArguments::output},
    {.names = "--subject-out", .commands = kDecrypt, .text = &CliArguments::subjectOut},
    {.names = "-R,--recipients-file", .commands = kEncrypt, .list = &CliArguments::recipientFiles},
    {.names = "--passphrase-fd", .commands = kEveryCommand, .number = &CliArguments::passphraseFd},
    {.names = "INPUT", .commands = kEncrypt | kDecrypt, .text = &CliArguments::positionalInput},
    {.names = "-a,--address", .commands = kKeygen, .text = &CliArguments::address},
    {.names = "-n,--owner", .commands = kKeygen, .text = &CliArguments::owner},
    {.names = "--bits", .commands = kKeygen, .number = &CliArguments::bits},
    {.names = "--long", .commands = kKeys, .flag = &CliArguments::longList},
    {.names = "--check", .commands = kKeys, .flag = &CliArguments::check},
    {.names = "--replace", .commands = kImport, .flag = &CliArguments::replace},
    {.names = "--domain", .commands = kImport, .flag = &CliArguments::domain},
};

// keygen words its usage errors in its own way.
std::string UnknownWord(Command c, const std::string& word) {
    if (c == Command::Keygen) return kKeygenUnknownOption + word;
    return (word.starts_with('-') ? kUnknownOption : kUnexpectedArgument) + word;
}

std::string MissingValue(Command c, const std::string& name) {
    if (c == Command::Keygen) return kKeygenMissingValue + name + kKeygenMissingValueEnd;
    return kMissingValue + name;
}

// The option in a word that asked for a value: a long name as it was typed,
// or the last of a cluster of short ones ("-hr" asks for -r's value).
std::string OptionIn(const std::string& word) { return word.starts_with("--") ? word : std::string{'-', word.back()}; }

bool ParseNumber(std::string_view text, int& number) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// Puts every value CLI11 collected for the option into its field, in order.
bool Store(CliArguments& args, const OptionSpec& row, const CLI::Option& option, std::string& reason) {
    for (const std::string& value : option.results()) {
        if (row.text != nullptr) {
            args.*row.text = value;
        } else if (row.list != nullptr) {
            (args.*row.list).push_back(value);
        } else if (row.flag != nullptr) {
            args.*row.flag = true;
        } else if (!ParseNumber(value, args.*row.number)) {
            reason = option.get_name() + kNotANumber + value + '"';
            return false;
        }
    }
    return true;
}

// The words reversed, as CLI11 takes them from the back. "--name=" becomes
// two words, so that its value stays empty: CLI11 would take the next word.
std::vector<std::string> ReversedWords(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = argc - 1; i >= 0; --i) {
        const std::string_view word = argv[i];
        if (word.starts_with("--") && word.find('=') == word.size() - 1) {
            words.emplace_back();
            words.emplace_back(word.substr(0, word.size() - 1));
        } else {
            words.emplace_back(word);
        }
    }
    return words;
}

// Why CLI11 failed at the word it took last: either "--flag=value" for a
// flag, or the last word of all, an option whose value is missing.
std::string FailedAt(Command c, const std::string& word) {
    return word.find('=') != std::string::npos ? UnknownWord(c, word) : MissingValue(c, OptionIn(word));
}

// Takes the command's one word that is no option from what CLI11 left, when
// the command has one and the first word left is not an option.
void TakePositional(CliArguments& args, const CommandWord& command, std::vector<std::string>& left) {
    if (command.positional == nullptr || left.empty() || left.front().starts_with('-')) return;
    args.*command.positional = left.front();
    left.erase(left.begin());
}

// The words after the command, through CLI11 and the table. CLI11 splits
// "--name=value", "-xVALUE" and clusters of short flags; an unknown word is
// kept aside in order (allow_extras) so that the first one can be named.
bool ParseOptions(CliArguments& args, const CommandWord& command, int argc, char** argv, std::string& reason) {
    std::vector<std::string> words = ReversedWords(argc, argv);
    const std::vector<std::string> given = words;
    CLI::App app;
    std::vector<std::pair<const OptionSpec*, CLI::Option*>> bound;
    try {
        app.set_help_flag();  // -h is in the table: our help text, and no exception for it
        app.allow_extras();
        for (const OptionSpec& row : kOptions) {
            if ((row.commands & Bit(args.command)) == 0) continue;
            CLI::Option* option =
                row.flag != nullptr ? app.add_flag(row.names)->disable_flag_override() : app.add_option(row.names);
            bound.emplace_back(&row, option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
        }
        app.parse(words);  // leaves the words it has not taken
    } catch (const CLI::ParseError&) {
        // An unknown word before the failure is the one named.
        if (app.remaining().empty()) {
            reason = words.size() < given.size() ? FailedAt(args.command, given[words.size()]) : kInternalError;
            return false;
        }
    } catch (const CLI::Error&) {
        reason = kInternalError;
        return false;
    }
    std::vector<std::string> left = app.remaining();
    TakePositional(args, command, left);
    if (!left.empty()) {
        reason = UnknownWord(args.command, left.front());
        return false;
    }
    for (const auto& [row, option] : bound) {
        if (!Store(args, *row, *option, reason)) return false;
    }
    return true;
}

bool IsStandard(const std::string& path) { return path.empty() || path == kStandardStream; }

// Each recipient as the address the engine will take from it.
bool TakeAddresses(std::vector<std::string>& recipients, std::string& reason) {
    std::vector<std::string> addresses;
    for (const std::string& r : recipients) {
        if (!AddRecipient(r, addresses)) {
            reason = kNotARecipient + r + '"';
            return false;
        }
    }
    recipients = std::move(addresses);
    return true;
}

// Standard input and output each serve one use only: a second reader would
// find the first one's bytes gone, a second writer mix its own in.
bool CheckStandardStreams(const CliArguments& args, std::string& reason) {
    const bool text = args.command == Command::Encrypt || args.command == Command::Decrypt;
    const bool passphrase = args.command != Command::Encrypt;  // encrypt opens no private key
    int readers = text && IsStandard(args.input) ? 1 : 0;
    if (passphrase) readers += (args.passphraseFile == kStandardStream) + (args.passphraseFd == 0);
    readers += static_cast<int>(std::count(args.recipientFiles.begin(), args.recipientFiles.end(), kStandardStream));
    if (readers > 1) reason = kStandardInputTwice;
    if (text && IsStandard(args.output) && args.subjectOut == kStandardStream) reason = kStandardOutputTwice;
    return reason.empty();
}

// The input as -i or as INPUT, but not both.
bool TakeInput(CliArguments& args, std::string& reason) {
    if (args.positionalInput.empty()) return true;
    if (!args.input.empty()) {
        reason = kInputTwice;
        return false;
    }
    args.input = std::move(args.positionalInput);
    args.positionalInput.clear();
    return true;
}

// What each command needs beyond the form of its words.
bool CheckComplete(CliArguments& args, std::string& reason) {
    if (!TakeInput(args, reason)) return false;
    if (!args.passphraseFile.empty() && args.passphraseFd != -1) {
        reason = kPassphraseTwice;
    } else if (args.passphraseFd < -1) {
        reason = kBadDescriptor + std::to_string(args.passphraseFd);
    } else if (!CheckStandardStreams(args, reason)) {
        return false;
    }
    if (!reason.empty()) return false;
    if (args.command == Command::Encrypt) {
        if (args.recipients.empty() && args.recipientFiles.empty()) {
            reason = kNoRecipient;
        } else if (SubjectRefusal(args.subject) == RoadMessage::SubjectLineBreak) {
            reason = kSubjectLineBreak;
        } else {
            (void)TakeAddresses(args.recipients, reason);
        }
    } else if (args.command == Command::Export && args.address.empty()) {
        reason = kExportNoAddress;
    } else if (args.command == Command::Keygen) {
        if (args.address.empty()) {
            reason = kKeygenNoAddress;
        } else {
            (void)CheckKeyGenOptions(KeyGenOptionsOf(args), false, reason);
        }
    }
    return reason.empty();
}

}  // namespace

bool CliArguments::Parse(int argc, char** argv, std::string& reason) {
    reason.clear();
    if (argc < 2) {
        reason = kNoCommand;
        return false;
    }
    const std::string_view word = argv[1];
    if (word == "--version" || word == "-V") return version = true;
    const auto found = std::find_if(std::begin(kCommandWords), std::end(kCommandWords),
                                    [word](const CommandWord& c) { return c.word == word; });
    if (found == std::end(kCommandWords)) {
        reason = kUnknownCommand + std::string(word);
        return false;
    }
    command = found->command;
    if (command == Command::None) return help = true;
    return ParseOptions(*this, *found, argc - 2, argv + 2, reason) && (help || CheckComplete(*this, reason));
}

KeyGenOptions KeyGenOptionsOf(const CliArguments& args) {
    KeyGenOptions options;
    options.address = args.address;
    options.owner = args.owner;
    options.bits = args.bits;
    options.keyDir = args.keyDir;
    return options;
}

}  // namespace kalmo::cli
