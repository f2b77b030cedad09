#include "cli/KeygenCommand.h"

#include "cli/PassphraseSource.h"
#include "keys/KeyGen.h"
#include "platform/Platform.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kalmo {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: kalmo keygen -a ADDRESS [-n OWNER] [--bits N] [--keydir DIR] [--passphrase-file FILE]\n";
constexpr const char* kPrefix = "kalmo keygen: ";
constexpr const char* kNoTerminal = "no passphrase given (without a terminal, use --passphrase-file)";
constexpr const char* kRepeatSuffix = " (again)";
constexpr const char* kPassphraseMismatch = "the two passphrases differ";
constexpr const char* kPassphraseFileUnreadable = "cannot read the passphrase file";
constexpr const char* kNoKeyDir = "cannot find the program's directory; use --keydir";
constexpr const char* kGenerating = "generating a %d-bit RSA key and calibrating its passphrase...\n";

// The passphrase file's first line, or the passphrase typed twice on the
// terminal (the second ask under its own key text, so that the source counts
// it apart). False with a reason when there is none.
bool GetPassphrase(const std::string& passphraseFile, const std::string& address,
                   std::string& passphrase, std::string& error) {
    cli::PassphraseSource source;
    if (!passphraseFile.empty()) {
        if (!source.LoadFile(passphraseFile)) {
            error = std::string(kPassphraseFileUnreadable) + ": " + passphraseFile;
            return false;
        }
    }
    std::optional<std::string> first = source.Ask(address);
    if (!first) {
        error = kNoTerminal;
        return false;
    }
    if (passphraseFile.empty()) {
        std::optional<std::string> again = source.Ask(address + kRepeatSuffix);
        const bool same = again && *again == *first;
        if (again) SecureWipe(*again);
        if (!same) {
            SecureWipe(*first);
            error = again ? kPassphraseMismatch : kNoTerminal;
            return false;
        }
    }
    passphrase.assign(*first);
    SecureWipe(*first);
    return true;
}

// ---- Arguments ----------------------------------------------------------------

struct Arguments {
    KeyGenOptions options;
    std::string passphraseFile;
    bool keyDirGiven = false;
    bool help = false;
};

bool ParseBits(std::string_view text, int& bits) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, bits);
    return ec == std::errc() && ptr == end && !text.empty();
}

// False with a reason on a usage error.
bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            args.help = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        bool hasValue = false;
        if (arg.starts_with("--")) {
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                hasValue = true;
            }
        }
        const bool known = name == "-a" || name == "--address" || name == "-n" || name == "--owner" ||
                           name == "--bits" || name == "--keydir" || name == "--passphrase-file";
        if (!known) {
            error = "unknown option " + std::string(arg);
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (name == "-a" || name == "--address") {
            args.options.address = value;
        } else if (name == "-n" || name == "--owner") {
            args.options.owner = value;
        } else if (name == "--bits") {
            if (!ParseBits(value, args.options.bits)) {
                error = "--bits needs a whole number, not \"" + std::string(value) + "\"";
                return false;
            }
        } else if (name == "--keydir") {
            args.options.keyDir = value;
            args.keyDirGiven = true;
        } else {
            args.passphraseFile = value;
        }
    }
    if (args.help) return true;
    if (args.options.address.empty()) {
        error = "an address (-a) is required";
        return false;
    }
    return CheckKeyGenOptions(args.options, false, error);
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "%s%s\n", kPrefix, reason.c_str());
    return kExitFailure;
}

}  // namespace

int RunKeygen(int argc, char** argv) {
    try {
        Arguments args;
        std::string error;
        if (!ParseArguments(argc, argv, args, error)) {
            std::fprintf(stderr, "%s%s\n%s", kPrefix, error.c_str(), kUsage);
            return kExitUsage;
        }
        if (args.help) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (!args.keyDirGiven) {
            args.options.keyDir = ExecutableDirectory();
            if (args.options.keyDir.empty()) return Fail(kNoKeyDir);
        }
        // Before the passphrase is asked, so that nobody types one for nothing.
        if (!CheckKeyFilesAbsent(args.options, error)) return Fail(error);

        std::string& passphrase = args.options.passphrase;
        passphrase.reserve(kMaxPassphraseBytes + 1);  // never reallocated, so never left behind
        struct WipeOnExit {
            std::string& s;
            ~WipeOnExit() { SecureWipe(s); }
        } wipe{passphrase};
        if (!GetPassphrase(args.passphraseFile, args.options.address, passphrase, error)) return Fail(error);
        if (!CheckKeyGenOptions(args.options, true, error)) return Fail(error);
        std::fprintf(stderr, kGenerating, args.options.bits);
        KeyGenResult result;
        if (!GenerateKeyPair(args.options, result, error)) return Fail(error);
        std::printf("keyid %s\n%s\n%s\nPBKDF2-HMAC-SHA256 iterations: %u\n", result.keyid.c_str(),
                    result.publicPath.c_str(), result.privatePath.c_str(), result.pbkdf2Iterations);
        return kExitOk;
    } catch (...) {
        return Fail("internal error");
    }
}

}  // namespace kalmo
