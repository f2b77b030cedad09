#include "cli/KeyCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "cipher/RecipientList.h"
#include "cli/CliCommands.h"
#include "cli/CliTexts.h"
#include "cli/InputFile.h"
#include "cli/OutputFile.h"
#include "cli/PassphraseSource.h"
#include "keys/KeyExchange.h"
#include "keys/KeyListing.h"
#include "platform/Home.h"
#include "platform/Platform.h"

namespace kalmo::cli {
namespace {

// Each line of a report after the prefix; lines after the first indented,
// so that they read as one report.
void Report(std::ostream& out, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false)
        out << kPrefix << (first ? "" : "  ") << line << '\n';
}

int Fail(const std::string& reason) {
    Report(std::cerr, reason);
    return kExitFailure;
}

void PrintWarnings(const std::vector<KeyFolderWarning>& warnings) {
    for (const KeyFolderWarning& warning : warnings)
        std::cerr << kPrefix << kWarning << KeyFolderWarningText(warning) << '\n';
}

bool WriteOut(const std::string& path, const std::string& text) {
    OutputFile out;
    return out.Open(path) && out.Write(text) && out.Commit();
}

// The passphrases of a run: the file's, when one was named, else the terminal.
bool OpenPassphrases(const CliArguments& args, PassphraseSource& passphrases, std::string& reason) {
    if (args.passphraseFile.empty() || passphrases.LoadFile(args.passphraseFile)) return true;
    reason = std::string(kCannotRead) + args.passphraseFile;
    return false;
}

Keychain::PassphrasePrompt PromptFrom(PassphraseSource& passphrases) {
    return [&passphrases](const std::string& keyText) { return passphrases.Ask(keyText); };
}

// ------------------------------------------------------------------ keys --

// The last column of --check for one key: unlocks a locked private key.
std::string CheckKey(ListedKey& key, PassphraseSource& passphrases, std::vector<KeyFolderWarning>& warnings) {
    if (!key.locked) return kKeyCheckOk;
    switch (UnlockListedKey(key, PromptFrom(passphrases), warnings)) {
        case UnlockResult::Unlocked: return kKeyCheckOk;
        case UnlockResult::WrongPassphrase: return kKeyCheckWrongPassphrase;
        case UnlockResult::NotAsked: return kKeyCheckNoPassphrase;
    }
    return kKeyCheckNoPassphrase;
}

std::string KeyLine(const ListedKey& key, bool longList, const std::string& checked) {
    std::string line = key.file.address + (key.file.isPrivate ? "\tprivate" : "\tpublic");
    if (longList) {
        line += '\t' + (key.locked ? std::string(kLockedColumn) : std::to_string(key.bits));
        line += '\t' + (key.locked ? std::string(kLockedColumn) : key.fingerprint);
        line += '\t' + key.owner;
    }
    if (!checked.empty()) line += '\t' + checked;
    return line + '\n';
}

std::string ReadAll(InputFile& input, bool& tooLong) {
    std::string text;
    char buf[16384];
    std::size_t got = 0;
    tooLong = false;
    while (true) {
        if (!input.Read(buf, sizeof buf, got)) throw std::ios_base::failure("read");
        if (got == 0) return text;
        if (text.size() + got > kMaxKeyImportText) {
            tooLong = true;
            return text;
        }
        text.append(buf, got);
    }
}

}  // namespace

int RunKeys(const CliArguments& args) {
    HomeDirectories home;
    std::string reason;
    if (!FindKeyDirectory(args, home, reason)) return Fail(reason);
    PassphraseSource passphrases;
    // Without --check no passphrase is wanted, so the file is not even read.
    if (args.check && !OpenPassphrases(args, passphrases, reason)) return Fail(reason);
    std::cerr << kPrefix << kKeysReadFrom << home.keyDir << '\n';

    std::vector<KeyFolderWarning> warnings;
    std::vector<ListedKey> keys = ListKeyFolder(home.keyDir, warnings);
    std::string list;
    bool allOk = true;
    bool noneAsked = false;
    for (ListedKey& key : keys) {
        const std::string checked = args.check ? CheckKey(key, passphrases, warnings) : std::string();
        allOk = allOk && (checked.empty() || checked == kKeyCheckOk);
        noneAsked = noneAsked || checked == kKeyCheckNoPassphrase;
        list += KeyLine(key, args.longList, checked);
    }
    PrintWarnings(warnings);
    if (noneAsked && ::isatty(STDIN_FILENO) != 1) std::cerr << kPrefix << kKeyCheckNoTerminal << '\n';
    if (!WriteOut("", list)) return Fail(std::string(kCannotWrite) + kStandardOutputName);
    return allOk ? kExitOk : kExitFailure;
}

int RunExport(const CliArguments& args) {
    HomeDirectories home;
    std::string reason;
    if (!FindKeyDirectory(args, home, reason)) return Fail(reason);
    PassphraseSource passphrases;
    if (!OpenPassphrases(args, passphrases, reason)) return Fail(reason);
    // "Name <address>" as mail programs show it names the address.
    RecipientList given;
    given.Add(args.address);
    const std::string address = given.Size() == 1 ? given.Items().front() : args.address;

    const KeyExport exported = ExportPublicKey(home.keyDir, address, PromptFrom(passphrases));
    if (exported.status != KeyExportStatus::Exported) return Fail(KeyExportText(exported));
    if (!WriteOut(args.output, exported.text))
        return Fail(std::string(kCannotWrite) + (args.output.empty() ? kStandardOutputName : args.output));
    return kExitOk;
}

int RunImport(const CliArguments& args) {
    InputFile input;
    const std::string inputName = args.input.empty() || args.input == kStandardStream ? kStandardInputName : args.input;
    if (!input.Open(args.input)) return Fail(kCannotRead + inputName);
    std::string text;
    bool tooLong = false;
    try {
        text = ReadAll(input, tooLong);
    } catch (const std::ios_base::failure&) {
        return Fail(kCannotRead + inputName);
    }
    if (tooLong) return Fail(kImportTooLong + std::to_string(kMaxKeyImportText) + " bytes");

    // A text that is refused leaves the key directory as it was: not even
    // made, when it is missing.
    KeyImport import = CheckKeyText(text);
    std::string dir, reason;
    if (import.status == KeyImportStatus::Imported) {
        if (!PrepareKeyDirectory(args, dir, reason)) return Fail(reason);
        import = ImportPublicKey(text, dir, args.replace);
    }
    SecureWipe(text);  // whatever else the mail said
    if (import.Done()) {
        std::cout << KeyImportText(import) << '\n';
        return kExitOk;
    }
    Report(std::cerr, KeyImportText(import));
    if (import.status == KeyImportStatus::DifferentKeyPresent) std::cerr << kPrefix << kImportReplaceHint << '\n';
    return kExitFailure;
}

bool PrepareKeyDirectory(const CliArguments& args, std::string& dir, std::string& error) {
    HomeDirectories home;
    if (!FindKeyDirectory(args, home, error)) return false;
    dir = home.keyDir;
    if (!home.keyDirFromOption) {
        if (const int made = MakePrivateDirectories(dir); made != 0) {
            error = kKeygenCannotMakeKeyDir + dir + ": " + std::strerror(made);
            return false;
        }
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        error = kKeygenCannotWriteKeyDir + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace kalmo::cli
