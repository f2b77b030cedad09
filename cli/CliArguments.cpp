#include "cli/CliArguments.h"

#include <string_view>

#include "cli/CliTexts.h"

namespace kalmo::cli {
namespace {

struct OptionSpec {
    std::string_view shortName;  // empty when none
    std::string_view longName;
    std::string CliArguments::*field;        // a single value
    std::vector<std::string> CliArguments::*list;  // or a repeated one
    bool encrypt, decrypt, keys;             // where the option is allowed
};

const OptionSpec kOptions[] = {
    {"", "--keydir", &CliArguments::keyDir, nullptr, true, true, true},
    {"", "--passphrase-file", &CliArguments::passphraseFile, nullptr, true, true, true},
    {"-r", "--recipient", nullptr, &CliArguments::recipients, true, false, false},
    {"-s", "--subject", &CliArguments::subject, nullptr, true, false, false},
    {"-i", "--input", &CliArguments::input, nullptr, true, true, false},
    {"-o", "--output", &CliArguments::output, nullptr, true, true, false},
    {"", "--subject-out", &CliArguments::subjectOut, nullptr, false, true, false},
};

bool AllowedIn(const OptionSpec& o, Command c) {
    return c == Command::Encrypt ? o.encrypt : c == Command::Decrypt ? o.decrypt : o.keys;
}

}  // namespace

bool CliArguments::Parse(Command which, int argc, char** argv, std::string& reason) {
    command = which;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view inlineValue;
        bool hasInline = false;
        if (arg.substr(0, 2) == "--") {
            const std::size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
                hasInline = true;
            }
        }
        const OptionSpec* match = nullptr;
        for (const OptionSpec& o : kOptions) {
            if ((name == o.longName || (!o.shortName.empty() && name == o.shortName)) && AllowedIn(o, which)) {
                match = &o;
            }
        }
        if (match == nullptr) {
            reason = std::string(arg.substr(0, 1) == "-" ? kUnknownOption : kUnexpectedArgument) + std::string(arg);
            return false;
        }
        std::string value;
        if (hasInline) {
            value = inlineValue;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            reason = std::string(kMissingValue) + std::string(name);
            return false;
        }
        if (match->list != nullptr) {
            (this->*(match->list)).push_back(std::move(value));
        } else {
            this->*(match->field) = std::move(value);
        }
    }
    if (help) return true;
    if (which == Command::Encrypt) {
        if (recipients.empty()) {
            reason = kNoRecipient;
            return false;
        }
        if (subject.find_first_of("\r\n") != std::string::npos) {
            reason = kSubjectLineBreak;
            return false;
        }
    }
    return true;
}

}  // namespace kalmo::cli
