#include "cli/KeygenCommand.h"

#include <iostream>
#include <optional>
#include <string>

#include "cli/CliTexts.h"
#include "cli/KeyCommands.h"
#include "cli/PassphraseSource.h"
#include "keys/KeyGen.h"
#include "platform/Platform.h"

namespace kalmo::cli {
namespace {

int Fail(const std::string& reason) {
    std::cerr << kKeygenPrefix << reason << '\n';
    return kExitFailure;
}

// The passphrase file's first line, or the passphrase typed twice on the
// terminal (the second ask under its own key text, so that the source counts
// it apart). False with a reason when there is none.
bool GetPassphrase(const std::string& passphraseFile, const std::string& address, std::string& passphrase,
                   std::string& error) {
    PassphraseSource source;
    if (!passphraseFile.empty()) {
        if (!source.LoadFile(passphraseFile)) {
            error = kKeygenCannotReadPassphrase + passphraseFile;
            return false;
        }
    }
    std::optional<std::string> first = source.Ask(address);
    if (!first) {
        error = kKeygenNoTerminal;
        return false;
    }
    if (passphraseFile.empty()) {
        std::optional<std::string> again = source.Ask(address + kKeygenRepeatSuffix);
        const bool same = again && *again == *first;
        if (again) SecureWipe(*again);
        if (!same) {
            SecureWipe(*first);
            error = again ? kKeygenPassphraseMismatch : kKeygenNoTerminal;
            return false;
        }
    }
    passphrase.assign(*first);
    SecureWipe(*first);
    return true;
}

}  // namespace

int RunKeygen(const CliArguments& args) {
    try {
        KeyGenOptions options = KeyGenOptionsOf(args);
        std::string error;
        // Before the passphrase is asked, so that nobody types one for nothing.
        if (!PrepareKeyDirectory(args, options.keyDir, error) || !CheckKeyFilesAbsent(options, error))
            return Fail(error);

        std::string& passphrase = options.passphrase;
        passphrase.reserve(kMaxPassphraseBytes + 1);  // never reallocated, so never left behind
        struct WipeOnExit {
            std::string& s;
            ~WipeOnExit() { SecureWipe(s); }
        } wipe{passphrase};
        if (!GetPassphrase(args.passphraseFile, options.address, passphrase, error)) return Fail(error);
        if (!CheckKeyGenOptions(options, true, error)) return Fail(error);
        std::cerr << kKeygenGenerating << options.bits << kKeygenGeneratingEnd;
        KeyGenResult result;
        if (!GenerateKeyPair(options, result, error)) return Fail(error);
        std::cout << kKeygenKeyId << result.keyid << '\n'
                  << result.publicPath << '\n'
                  << result.privatePath << '\n'
                  << kKeygenIterations << result.pbkdf2Iterations << '\n';
        return kExitOk;
    } catch (...) {
        return Fail(kInternalError);
    }
}

}  // namespace kalmo::cli
