#include "cli/CliArguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "armour/BlockParts.h"
#include "cli/CliTexts.h"
#include "cli/Recipients.h"
#include "road/Cleartext.h"
#include "road/RoadMessages.h"

namespace kalmo::cli {
namespace {

// The words that may follow "kalmo", and the field a word that is no option
// fills, for a command that takes one.
struct CommandWord {
    std::string_view word;
    Command command;
    std::string CliArguments::*positional = nullptr;
    std::string CliArguments::*rest = nullptr;  // the words after it, joined by blanks
};

const CommandWord kCommandWords[] = {
    {"encrypt", Command::Encrypt},
    {"decrypt", Command::Decrypt},
    {"keys", Command::Keys},
    {"keygen", Command::Keygen},
    {"export", Command::Export, &CliArguments::address},
    {"import", Command::Import},
    {"verify", Command::Verify, &CliArguments::address, &CliArguments::fingerprint},
    {"backup", Command::Backup, &CliArguments::address},
    {"restore", Command::Restore, &CliArguments::input},
    {"help", Command::None},
    {"-h", Command::None},
    {"--help", Command::None},
};

// The option that names no whole number, and what it was given, as the
// number check found it: the first one in the order the options are added.
struct BadNumber {
    std::string option;
    std::string value;
};

// Whole numbers in decimal only, as the usage says: CLI11's own conversion
// reads "010" as octal 8 and "0x3" as hex, which would open another
// descriptor than the one meant. The value is handed on in plain decimal.
CLI::Validator DecimalNumber(std::string option, std::optional<BadNumber>& bad) {
    return CLI::Validator(
        [option = std::move(option), &bad](std::string& value) -> std::string {
            int number = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, number);
            if (!value.empty() && ec == std::errc() && ptr == end) {
                value = std::to_string(number);
                return {};
            }
            if (!bad) bad = BadNumber{option, value};
            return kNotANumber;
        },
        "INT");
}

void AddText(CLI::App& app, const char* names, std::string& field) {
    app.add_option(names, field)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}
void AddList(CLI::App& app, const char* names, std::vector<std::string>& field) {
    app.add_option(names, field)->expected(1)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}
void AddNumber(CLI::App& app, const char* names, int& field, std::optional<BadNumber>& bad) {
    CLI::Option* option = app.add_option(names, field)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    option->transform(DecimalNumber(option->get_name(), bad));
}
void AddFlag(CLI::App& app, const char* names, bool& field) { app.add_flag(names, field)->disable_flag_override(); }

// The options of the command, each bound to its field of args.
void AddOptions(CLI::App& app, CliArguments& args, std::optional<BadNumber>& bad) {
    const Command c = args.command;
    const bool text = c == Command::Encrypt || c == Command::Decrypt;
    AddFlag(app, "-h,--help", args.help);
    AddText(app, "--keydir", args.keyDir);
    AddText(app, "--passphrase-file", args.passphraseFile);
    if (c == Command::Encrypt) {
        AddList(app, "-r,--recipient", args.recipients);
        AddText(app, "-s,--subject", args.subject);
    }
    if (text || c == Command::Import) AddText(app, "-i,--input", args.input);
    if (text || c == Command::Export || c == Command::Backup) AddText(app, "-o,--output", args.output);
    if (c == Command::Decrypt) AddText(app, "--subject-out", args.subjectOut);
    if (c == Command::Encrypt) {
        AddList(app, "-R,--recipients-file", args.recipientFiles);
        AddFlag(app, "-S,--to-self", args.toSelf);
        AddFlag(app, "--compact", args.compact);
        app.add_flag(std::string("--sign{") + kSignWithOwnKey + "}", args.signWith)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        AddText(app, "-u,--local-user", args.signWith);
        AddNumber(app, "--split", args.splitChars, bad);
    }
    if (c == Command::Decrypt) AddFlag(app, "--require-signature", args.requireSignature);
    AddNumber(app, "--passphrase-fd", args.passphraseFd, bad);
    if (text) AddText(app, "INPUT", args.positionalInput);
    if (c == Command::Keygen) {
        AddText(app, "-a,--address", args.address);
        AddText(app, "-n,--owner", args.owner);
        AddNumber(app, "--bits", args.bits, bad);
    }
    if (c == Command::Keys) {
        AddFlag(app, "--long", args.longList);
        AddFlag(app, "--check", args.check);
    }
    if (c == Command::Import || c == Command::Export) AddText(app, "--qr", args.qrFile);
    if (c == Command::Import) {
        AddFlag(app, "--replace", args.replace);
        AddFlag(app, "--domain", args.domain);
    }
}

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
    while (command.rest != nullptr && !left.empty() && !left.front().starts_with('-')) {
        std::string& rest = args.*command.rest;
        rest += (rest.empty() ? "" : " ") + left.front();
        left.erase(left.begin());
    }
}

// The words after the command, through CLI11, into the fields. CLI11 splits
// "--name=value", "-xVALUE" and clusters of short flags; an unknown word is
// kept aside in order (allow_extras) so that the first one can be named
// before any value is judged.
bool ParseOptions(CliArguments& args, const CommandWord& command, int argc, char** argv, std::string& reason) {
    std::vector<std::string> words = ReversedWords(argc, argv);
    const std::vector<std::string> given = words;
    CLI::App app;
    std::optional<BadNumber> bad;
    try {
        app.set_help_flag();  // -h is one of ours: our help text, and no exception for it
        app.allow_extras();
        AddOptions(app, args, bad);
        app.parse(words);  // leaves the words it has not taken
    } catch (const CLI::ValidationError&) {
        if (!bad) {
            reason = kInternalError;
            return false;
        }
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
    if (bad) {
        reason = bad->option + kNotANumber + bad->value + '"';
        return false;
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
    // encrypt opens a private key only to sign
    const bool passphrase = args.command != Command::Encrypt || !args.signWith.empty();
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

static_assert(kMinPartChars == 141, "the help text names the least part size");

// Whether --split's size can make parts (none given: -1).
SplitFault SplitSizeFault(int splitChars) {
    if (splitChars == -1) return SplitFault::None;
    return splitChars < 0 ? SplitFault::PartTooSmall : PartSizeFault(static_cast<std::size_t>(splitChars));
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
        if (args.recipients.empty() && args.recipientFiles.empty() && !args.toSelf) {
            reason = kNoRecipient;
        } else if (SubjectRefusal(args.subject) == RoadMessage::SubjectLineBreak) {
            reason = kSubjectLineBreak;
        } else if (const SplitFault split = SplitSizeFault(args.splitChars); split != SplitFault::None) {
            reason = SplitFaultText(split, 0);
        } else {
            (void)TakeAddresses(args.recipients, reason);
        }
    } else if (args.command == Command::Export && args.address.empty()) {
        reason = kExportNoAddress;
    } else if (args.command == Command::Verify && args.fingerprint.empty()) {
        reason = kVerifyUsage;
    } else if (args.command == Command::Backup && (args.address.empty() || IsStandard(args.output))) {
        reason = kBackupUsage;
    } else if (args.command == Command::Restore && IsStandard(args.input)) {
        reason = kRestoreUsage;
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
