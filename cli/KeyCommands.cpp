/*
 * Runs the key commands. Each first finds the key directory (FindKeyDirectory, or
 * PrepareKeyDirectory when it writes there), then loads a given passphrase. It hands the keys
 * library a prompt that asks that PassphraseSource, and turns the result into text. Reasons go to
 * standard error through Fail with kExitFailure, and results go to standard output. Text that
 * comes from key files or imported input is escaped (EscapeControls, EscapeLines) before it is
 * printed.
 */
#include "cli/KeyCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "cipher/RecipientList.h"
#include "cli/CliCommands.h"
#include "cli/CliTexts.h"
#include "cli/InputFile.h"
#include "cli/OutputFile.h"
#include "cli/PassphraseSource.h"
#include "cli/Report.h"
#include "cli/TerminalText.h"
#include "keys/KeyBackup.h"
#include "keys/KeyExchange.h"
#include "keys/KeyListing.h"
#include "keys/VerifiedKeys.h"
#include "platform/Home.h"
#include "platform/Platform.h"
#include "qr/QrCode.h"

namespace kalmo::cli {
namespace {

// Reports the reason and returns kExitFailure, so a command can end with a single return
// Fail(...).
int Fail(const std::string& reason) {
    Report(reason);
    return kExitFailure;
}

void PrintWarnings(const std::vector<KeyFolderWarning>& warnings) {
    for (const KeyFolderWarning& warning : warnings) Report(kWarning + KeyFolderWarningText(warning));
}

// A file gets the text byte for byte; a terminal gets it escaped.
bool WriteOut(const std::string& path, const std::string& text) {
    OutputFile out;
    if (!out.Open(path)) return false;
    // Commit must follow the Write: for a named file the content reaches its path only there, and
    // a failed Commit makes the whole call false.
    return out.Write(out.IsTerminal() ? EscapeLines(text) : text) && out.Commit();
}

// The passphrases of a run: the one given (a file or a descriptor), else the terminal.
bool OpenPassphrases(const CliArguments& args, PassphraseSource& passphrases, std::string& reason) {
    return LoadGivenPassphrase(args, passphrases, reason);
}

Keychain::PassphrasePrompt PromptFrom(PassphraseSource& passphrases) {
    // Captures passphrases by reference, so the source must live as long as the prompt is used;
    // every caller here keeps both on its own stack for the whole command.
    return [&passphrases](const std::string& keyText) { return passphrases.Ask(keyText); };
}

// ------------------------------------------------------------------ keys --

// The last column of --check for one key: unlocks a locked private key.
std::string CheckKey(ListedKey& key, PassphraseSource& passphrases, std::vector<KeyFolderWarning>& warnings) {
    // A key that is not locked needs no passphrase and is reported as fine without asking.
    if (!key.locked) return kKeyCheckOk;
    switch (UnlockListedKey(key, PromptFrom(passphrases), warnings)) {
        case UnlockResult::Unlocked: return kKeyCheckOk;
        case UnlockResult::WrongPassphrase: return kKeyCheckWrongPassphrase;
        case UnlockResult::NotAsked: return kKeyCheckNoPassphrase;
    }
    // Reached only for an UnlockResult outside the three cases above.
    return kKeyCheckNoPassphrase;
}

// Each column from a file escaped on its own, so that a tab in one cannot
// make another.
std::string KeyLine(const ListedKey& key, bool longList, const std::string& checked, const VerifiedKeys& verified) {
    std::string line = EscapeControls(key.file.address) + (key.file.isPrivate ? "\tprivate" : "\tpublic");
    if (longList) {
        // For a locked key kLockedColumn stands in for the bits, the fingerprint and the verified
        // mark alike.
        line += '\t' + (key.locked ? std::string(kLockedColumn) : std::to_string(key.bits));
        line += '\t' + (key.locked ? std::string(kLockedColumn) : key.fingerprint);
        line += '\t' + EscapeControls(key.owner);
        const bool marked = IsVerified(verified, key.file.address, key.fingerprint);
        line += '\t' + std::string(key.locked ? kLockedColumn : marked ? kVerifiedColumn : kUnverifiedColumn);
    }
    // checked is empty without --check, so that column is left out altogether.
    if (!checked.empty()) line += '\t' + checked;
    return line + '\n';
}

// A read error throws std::ios_base::failure, which ReadImportText catches. The size limit is
// checked before a chunk is appended. With a limit of 20000 and 16384 bytes already held, a second
// chunk of 16384 makes 32768, so tooLong is set and the text keeps only its first 16384 bytes. A
// text of exactly the limit is accepted.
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

// The text to import from the input; false with the reason.
bool ReadImportText(const CliArguments& args, std::string& text, std::string& reason) {
    InputFile input;
    const std::string inputName = args.input.empty() || args.input == kStandardStream ? kStandardInputName : args.input;
    // Set first, so that every early false return carries "cannot read" with the name; only the
    // too-long case replaces it.
    reason = kCannotRead + inputName;
    if (!input.Open(args.input)) return false;
    bool tooLong = false;
    try {
        text = ReadAll(input, tooLong);
    } catch (const std::ios_base::failure&) {
        return false;
    }
    if (tooLong) reason = kImportTooLong + std::to_string(kMaxKeyImportText) + " bytes";
    return !tooLong;
}

// The text to import from a QR code in the PNG file at path; false with the reason.
bool ReadQrText(const std::string& path, std::string& text, std::string& reason) {
    InputFile input;
    reason = kCannotRead + path;
    if (!input.Open(path)) return false;
    std::string png;
    char buf[16384];
    // Reading stops as soon as the bytes pass kMaxQrPngBytes, so an oversized file is not read to
    // its end; the partial bytes still go to ReadQrPng.
    for (std::size_t got = 0;;) {
        if (!input.Read(buf, sizeof buf, got)) return false;
        if (got == 0) break;
        png.append(buf, got);
        if (png.size() > kMaxQrPngBytes) break;
    }
    const QrRead read = ReadQrPng(png);
    switch (read.status) {
        case QrReadStatus::Read: text = read.bytes; return true;
        case QrReadStatus::TooLarge: reason = kQrTooLarge + path; break;
        case QrReadStatus::NotPng: reason = kQrNotPng + path; break;
        case QrReadStatus::NoCode: reason = kQrNoCode + path; break;
    }
    // Every status but Read ends here, with reason already set by its case.
    return false;
}

// The marks of the listed keys, those of changed keys taken away with a warning.
VerifiedKeys MarksOf(const HomeDirectories& home, const std::vector<ListedKey>& keys) {
    const std::string path = VerifiedKeysPath(home);
    // Without a path for the marks, the list is printed with no marks at all.
    if (path.empty()) return {};
    std::vector<KnownKey> known;
    for (const ListedKey& key : keys) known.push_back({key.file.address, key.fingerprint});
    const FolderMarks marks = LoadMarksFor(path, known);
    for (const std::string& warning : FolderMarksWarnings(marks, path)) Report(kWarning + warning);
    return marks.file.verified;
}

}  // namespace

int RunKeys(const CliArguments& args) {
    HomeDirectories home;
    std::string reason;
    if (!FindKeyDirectory(args, home, reason)) return Fail(reason);
    PassphraseSource passphrases;
    // Without --check no passphrase is wanted, so the file is not even read.
    if (args.check && !OpenPassphrases(args, passphrases, reason)) return Fail(reason);
    // Reported on standard error, so standard output holds only the key lines.
    Report(kKeysReadFrom + home.keyDir);

    std::vector<KeyFolderWarning> warnings;
    std::vector<ListedKey> keys = ListKeyFolder(home.keyDir, warnings);
    std::string list;
    bool allOk = true;
    bool noneAsked = false;
    std::vector<std::string> checks;
    for (ListedKey& key : keys) {
        // One entry per key, in the same order, so that checks[i] belongs to keys[i] in the loop
        // that builds the lines.
        checks.push_back(args.check ? CheckKey(key, passphrases, warnings) : std::string());
        // Three checked keys, unlocked, wrong passphrase and not asked, give allOk false and
        // noneAsked true; without --check every entry is empty and allOk stays true.
        allOk = allOk && (checks.back().empty() || checks.back() == kKeyCheckOk);
        noneAsked = noneAsked || checks.back() == kKeyCheckNoPassphrase;
    }
    // Printed only after the loop, because CheckKey can add warnings while unlocking.
    PrintWarnings(warnings);
    const VerifiedKeys verified = args.longList ? MarksOf(home, keys) : VerifiedKeys{};
    for (std::size_t i = 0; i < keys.size(); ++i) list += KeyLine(keys[i], args.longList, checks[i], verified);
    // The hint appears only when some key could not be asked and standard input is not a terminal.
    if (noneAsked && ::isatty(STDIN_FILENO) != 1) Report(kKeyCheckNoTerminal);
    const int written = PrintToStandardOutput(list);
    // A failed write to standard output wins over the check result.
    if (written != kExitOk) return written;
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
    // When Add yields exactly one item, that item is the address; otherwise the argument is used
    // as typed.
    const std::string address = given.Size() == 1 ? given.Items().front() : args.address;

    const KeyExport exported = ExportPublicKey(home.keyDir, address, PromptFrom(passphrases));
    if (exported.status == KeyExportStatus::NoKey) return Fail(KeyExportText(exported) + kMakeOrImportKey);
    if (exported.status != KeyExportStatus::Exported) return Fail(KeyExportText(exported));
    // The PNG is written first. Without -o the command ends after it, so the key text is not also
    // printed to standard output; with -o both are written.
    if (!args.qrFile.empty()) {
        const std::string png = QrPng(EncodeQr(exported.text));
        // An empty PNG means the key text would not fit in one code.
        if (png.empty()) return Fail(kQrKeyTooLong);
        OutputFile out;
        if (!out.Open(args.qrFile) || !out.Write(png) || !out.Commit()) return Fail(kCannotWrite + args.qrFile);
        if (args.output.empty()) return kExitOk;
    }
    if (!WriteOut(args.output, exported.text))
        return Fail(std::string(kCannotWrite) + (args.output.empty() ? kStandardOutputName : args.output));
    return kExitOk;
}

int RunImport(const CliArguments& args) {
    std::string text, reason;
    // A QR file given with --qr replaces the normal input as the source of the text.
    if (!(args.qrFile.empty() ? ReadImportText(args, text, reason) : ReadQrText(args.qrFile, text, reason)))
        return Fail(reason);

    // A text that is refused leaves the key directory as it was: not even
    // made, when it is missing.
    KeyImport import = CheckKeyText(text, args.domain);
    std::string dir;
    PassphraseSource passphrases;
    // Only a text the check accepts leads to the key directory being prepared and a passphrase
    // asked. ImportPublicKey then does the real import, and its status replaces the check's.
    if (import.status == KeyImportStatus::Imported) {
        if (!PrepareKeyDirectory(args, dir, reason)) return Fail(reason);
        if (!OpenPassphrases(args, passphrases, reason)) return Fail(reason);
        import = ImportPublicKey(text, dir, KeyImportRequest{args.replace, args.domain, PromptFrom(passphrases)});
    }
    SecureWipe(text);  // whatever else the mail said
    if (import.Done()) {
        if (const std::string warning = KeyImportWarning(import); !warning.empty()) Report(kWarning + warning);
        // Escaped because the message can carry text taken from the imported key.
        return PrintToStandardOutput(EscapeLines(KeyImportText(import) + '\n'));
    }
    Report(KeyImportText(import));
    if (import.status == KeyImportStatus::DifferentKeyPresent) Report(kImportReplaceHint);
    if (import.status == KeyImportStatus::DomainKeyNotAsked) Report(kImportDomainHint);
    return kExitFailure;
}

int RunVerify(const CliArguments& args) {
    HomeDirectories home;
    std::string reason;
    if (!FindKeyDirectory(args, home, reason)) return Fail(reason);
    const std::string path = VerifiedKeysPath(home);
    if (path.empty()) return Fail(kNoStateDir);
    // An empty canonical form means the argument is no fingerprint; this is found before any
    // passphrase is asked.
    if (CanonicalFingerprint(args.fingerprint).empty()) return Fail(kVerifyNotFingerprint);
    PassphraseSource passphrases;
    if (!OpenPassphrases(args, passphrases, reason)) return Fail(reason);
    const KeyExport key = ExportPublicKey(home.keyDir, args.address, PromptFrom(passphrases));
    if (key.status == KeyExportStatus::NoKey) return Fail(KeyExportText(key) + kImportKey);
    if (key.status != KeyExportStatus::Exported) return Fail(KeyExportText(key));
    // A mark of an earlier key for the address goes, with its warning.
    const FolderMarks marks = LoadMarksFor(path, {{key.address, key.fingerprint}});
    for (const std::string& warning : FolderMarksWarnings(marks, path)) Report(kWarning + warning);

    const VerifyOutcome outcome = VerifyAndMark(path, key.address, key.fingerprint, args.fingerprint);
    if (outcome.check == FingerprintCheck::Mismatch) {
        // Shows the key's fingerprint and the given one in grouped form, one per line, so the two
        // can be compared by eye.
        return Fail(kVerifyMismatch + key.address + '\n' + kVerifyKeyLine + key.fingerprint + '\n' + kVerifyGivenLine +
                    GroupedFingerprint(CanonicalFingerprint(args.fingerprint)));
    }
    if (!outcome.Marked()) return Fail(VerifyFailureText(outcome, path));
    return PrintToStandardOutput(kVerifyMatched + key.address + '\n');
}

int RunBackup(const CliArguments& args) {
    HomeDirectories home;
    std::string reason;
    if (!FindKeyDirectory(args, home, reason)) return Fail(reason);
    // The folder must be writable and searchable before a passphrase is asked; errno here comes
    // from access.
    if (::access(args.output.c_str(), W_OK | X_OK) != 0)
        return Fail(kBackupNoFolder + args.output + ": " + std::strerror(errno));
    PassphraseSource passphrases;
    if (!OpenPassphrases(args, passphrases, reason)) return Fail(reason);
    const KeyBackup backup = BackUpKeyPair(home.keyDir, args.address, args.output, PromptFrom(passphrases));
    if (backup.status != KeyBackupStatus::Written) return Fail(KeyBackupText(backup));
    return PrintToStandardOutput(EscapeLines(KeyBackupText(backup) + '\n'));
}

int RunRestore(const CliArguments& args) {
    std::string dir, reason;
    if (!PrepareKeyDirectory(args, dir, reason)) return Fail(reason);
    PassphraseSource passphrases;
    if (!OpenPassphrases(args, passphrases, reason)) return Fail(reason);
    // args.input is read by RestorePrivateKey itself, so a file it cannot read comes back as the
    // CannotRead status.
    const KeyRestore restore = RestorePrivateKey(args.input, dir, PromptFrom(passphrases));
    if (restore.status == KeyRestoreStatus::CannotRead) return Fail(std::string(kCannotRead) + args.input);
    if (restore.status != KeyRestoreStatus::Restored) return Fail(KeyRestoreText(restore));
    return PrintToStandardOutput(EscapeLines(KeyRestoreText(restore) + '\n'));
}

bool PrepareKeyDirectory(const CliArguments& args, std::string& dir, std::string& error) {
    HomeDirectories home;
    if (!FindKeyDirectory(args, home, error)) return false;
    dir = home.keyDir;
    // A directory given with --keydir is never made and must already exist; only the home rule's
    // directory is created when missing.
    if (!home.keyDirFromOption) {
        if (const int made = MakePrivateDirectories(dir); made != 0) {
            error = kKeygenCannotMakeKeyDir + dir + ": " + std::strerror(made);
            return false;
        }
    }
    // Checked on both paths, so a directory made above that still cannot be written to is refused
    // too.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        error = kKeygenCannotWriteKeyDir + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace kalmo::cli
