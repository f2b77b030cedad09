#include "cli/KeygenCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/CliCommands.h"
#include "cli/CliTexts.h"
#include "cli/KeyCommands.h"
#include "cli/PassphraseSource.h"
#include "cli/Report.h"
#include "keys/KeyFileDirectory.h"
#include "keys/KeyGen.h"
#include "platform/Platform.h"
#include "platform/SecretText.h"

namespace kalmo::cli {
namespace {

int Fail(const std::string& reason) {
    Report(reason);
    return kExitFailure;
}

// The given passphrase (a file or a descriptor), or the passphrase typed
// twice on the controlling terminal (the second ask under a key text of its
// own). False with a reason when there is none.
bool GetPassphrase(const CliArguments& args, PassphraseSource& source, const std::string& address,
                   std::string& passphrase, std::string& error) {
    if (!LoadGivenPassphrase(args, source, error)) return false;
    const auto refused = [&error](PassphraseSource::Outcome outcome) {
        if (outcome == PassphraseSource::Outcome::NoWayToAsk) error = kNoPassphraseHere;
        if (outcome == PassphraseSource::Outcome::TooLong) error = PassphraseSource::TypedTooLong();
        if (outcome == PassphraseSource::Outcome::Cancelled) error = kKeygenCancelled;
        return false;
    };
    if (const auto first = source.Read(address, passphrase); first != PassphraseSource::Outcome::Given)
        return refused(first);
    if (source.Loaded()) return true;
    std::string again = LockedCopy({}, kMaxPassphraseBytes + 1);
    const auto second = source.Read(address + kKeygenRepeatSuffix, again);
    const bool same = second == PassphraseSource::Outcome::Given && again == passphrase;
    SecureWipe(again);
    if (second != PassphraseSource::Outcome::Given) return refused(second);
    if (!same) error = kKeygenPassphraseMismatch;
    return same;
}

}  // namespace

int RunKeygen(const CliArguments& args) {
    try {
        KeyGenOptions options = KeyGenOptionsOf(args);
        std::string error;
        // Before the passphrase is asked, so that nobody types one for nothing.
        if (!PrepareKeyDirectory(args, options.keyDir, error) || !CheckKeyFilesAbsent(options, error))
            return Fail(error);

        // Reserved whole and locked: never reallocated, so never left behind.
        std::string& passphrase = options.passphrase;
        passphrase = LockedCopy({}, kMaxPassphraseBytes + 1);
        struct WipeOnExit {
            std::string& s;
            ~WipeOnExit() { SecureWipe(s); }
        } wipe{passphrase};
        PassphraseSource source;
        if (!GetPassphrase(args, source, options.address, passphrase, error)) return Fail(error);
        if (!CheckKeyGenOptions(options, true, error)) return Fail(error);
        // A short passphrase is warned of. One given in a file or on a
        // descriptor is taken, so that scripts keep working; one typed on
        // the terminal is taken only when the person says so.
        if (JudgeNewPassphrase(passphrase) == PassphraseStrength::Short) {
            Report(std::string(kWarning) + kKeygenShortPassphrase);
            if (!source.Loaded() && !source.Confirm(kKeygenTakeShort)) return Fail(kKeygenShortNotTaken);
        }
        Report(kKeygenGenerating + std::to_string(options.bits) + kKeygenGeneratingEnd);
        KeyGenResult result;
        if (!GenerateKeyPair(options, result, error)) return Fail(error);
        // Someone at a terminal is told how to keep a copy; a script is not.
        if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
            const std::string keyDir = args.keyDir.empty() ? std::string() : " --keydir " + ShellWord(args.keyDir);
            Report(kKeygenBackupHint + std::string("kalmo backup") + keyDir + ' ' + options.address + " -o DIR");
        }
        return PrintToStandardOutput(kKeygenKeyId + result.keyid + '\n' + result.publicPath + '\n' +
                                     result.privatePath + '\n' + kKeygenIterations +
                                     std::to_string(result.pbkdf2Iterations) + '\n');
    } catch (...) {
        return Fail(kInternalError);
    }
}

}  // namespace kalmo::cli
