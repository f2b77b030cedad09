#include "cli/CliCommands.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "cipher/RecipientKeys.h"
#include "cipher/RecipientList.h"
#include "cli/CliTexts.h"
#include "cli/InputFile.h"
#include "cli/OutputFile.h"
#include "cli/PassphraseSource.h"
#include "cli/ProgressLine.h"
#include "cli/Recipients.h"
#include "cli/Report.h"
#include "cli/SplitOutput.h"
#include "cli/SignatureTexts.h"
#include "cli/TerminalText.h"
#include "keys/KeyAddress.h"
#include "keys/KeyFileDirectory.h"
#include "keys/SigningKeys.h"
#include "keys/Keychain.h"
#include "platform/Home.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "road/RoadMessages.h"

namespace kalmo::cli {
namespace {

constexpr std::string_view kBlockLineEnd = "\r\n";

int Fail(const std::string& reason) {
    Report(reason);
    return kExitFailure;
}

bool IsStandard(const std::string& path) { return path.empty() || path == kStandardStream; }

// "cannot read FILE", and the system's reason when there is one.
std::string WithReason(const char* what, const std::string& path, const char* standardName, int error) {
    std::string text = what;
    text += IsStandard(path) ? standardName : path;
    if (error != 0) text.append(": ").append(std::strerror(error));
    return text;
}

int CannotRead(const std::string& path, int error) {
    return Fail(WithReason(kCannotRead, path, kStandardInputName, error));
}

// The input of a run, with the progress line fed as it is read. For
// encrypt, a NUL byte ends the reading as a read error would: a message
// carries text without NUL bytes, and the reader of a message would cut the
// text at the first one without a word.
class Source {
public:
    explicit Source(bool refuseNul = false) : refuseNul(refuseNul) {}

    [[nodiscard]] bool Open(const std::string& path) { return file.Open(path); }
    int Error() const { return file.Error(); }

    // Starts the progress line; the clock runs from here.
    void Start() { progress.emplace(::isatty(STDERR_FILENO) == 1, file.KnownSize(), GetTickCount()); }
    void Finish() { progress.reset(); }
    [[nodiscard]] bool KeepForSecondRead() { return file.KeepForSecondRead(); }
    // Starts the text again (the second of a signed text's two reads): the
    // NUL check counts from its start, and the progress line starts over.
    [[nodiscard]] bool Rewind() {
        if (!file.Rewind()) return false;
        consumed = 0;
        if (progress) Start();
        return true;
    }
    // Wipes the progress line, so that what the terminal shows next starts a line of its own.
    void ClearProgress() {
        if (progress) progress->Clear();
    }

    StreamReader Reader() {
        return [this](char* buf, std::size_t size, std::size_t& got) {
            if (!file.Read(buf, size, got)) return false;
            if (refuseNul) {
                if (const void* nul = std::memchr(buf, '\0', got)) {
                    nulAt = consumed + static_cast<std::uint64_t>(static_cast<const char*>(nul) - buf);
                    return false;
                }
            }
            consumed += got;
            if (progress) progress->Advance(got, GetTickCount());
            return true;
        };
    }

    // The offset of the NUL byte that ended the reading, if one did.
    const std::optional<std::uint64_t>& NulAt() const { return nulAt; }

private:
    InputFile file;
    std::optional<ProgressLine> progress;
    bool refuseNul;
    std::uint64_t consumed = 0;
    std::optional<std::uint64_t> nulAt;
};

// The output of a run, made on its first bytes: a run refused before it
// writes anything leaves no file and no temporary file behind. Text from a
// message on its way to a terminal has its control characters escaped
// (TerminalText.h) when the sink is made so.
class Sink {
public:
    explicit Sink(std::string path, bool escapeOnTerminal = false)
        : path(std::move(path)), escapeOnTerminal(escapeOnTerminal) {}

    StreamWriter Writer() {
        return [this](std::string_view bytes) {
            if (!Ready()) return false;
            return filter ? file.Write(filter->Pass(bytes)) : file.Write(bytes);
        };
    }
    // Also makes an empty file for a run that wrote nothing.
    [[nodiscard]] bool Commit() {
        if (!Ready()) return false;
        if (filter && !file.Write(filter->Finish())) return false;
        return file.Commit();
    }
    bool Terminal() { return Ready() && file.IsTerminal(); }
    int Error() const { return file.Error(); }
    const std::string& Path() const { return path; }

private:
    bool Ready() {
        if (!opened) {
            opened = file.Open(path);
            if (opened && escapeOnTerminal && file.IsTerminal()) filter.emplace();
        }
        return opened;
    }
    std::string path;
    bool escapeOnTerminal;
    OutputFile file;
    std::optional<TerminalFilter> filter;
    bool opened = false;
};

int CannotWrite(const Sink& sink) {
    return Fail(WithReason(kCannotWrite, sink.Path(), kStandardOutputName, sink.Error()));
}

int CannotWrite(const std::string& path, int error = 0) {
    return Fail(WithReason(kCannotWrite, path, kStandardOutputName, error));
}

// The keychain of one run: every public key file of the directory, and the
// private ones kept locked, each unlocked through the passphrase source only
// when a message names it; or the public ones only, for a command that never
// needs a private key. What the folder's files gave to warn about goes to
// standard error.
class LoadedKeys {
public:
    [[nodiscard]] bool Load(const CliArguments& args, std::string& reason, PrivateKeyFiles privateFiles) {
        HomeDirectories home;
        if (!FindKeyDirectory(args, home, reason)) return false;
        if (privateFiles != PrivateKeyFiles::Skip && !LoadGivenPassphrase(args, passphrases, reason)) return false;
        chain.SetPassphrasePrompt([this](const std::string& keyText) {
            if (beforeAsking) beforeAsking();
            return passphrases.Ask(keyText);
        });
        const KeyFolderLoad load =
            LoadKeyDirectory(chain, home.keyDir, privateAddresses, publicAddresses, privateFiles);
        for (const KeyFolderWarning& warning : load.warnings) Report(kWarning + KeyFolderWarningText(warning));
        keyDir = home.keyDir;
        return true;
    }

    // What the private keys a message had unlocked give to warn about, as a
    // load that unlocks every key says it of each.
    void WarnOfUnlocked() const {
        std::vector<KeyFolderWarning> warnings;
        for (const KeyRecord& record : chain.Records()) {
            if (!record.isPrivate) continue;
            for (const KeyFileEntry& file : KeyFilesFor(keyDir, record.address, true))
                NoteKeyFindings(record.key.get(), file.path, warnings);
        }
        for (const KeyFolderWarning& warning : warnings) Report(kWarning + KeyFolderWarningText(warning));
    }

    Keychain chain;
    std::vector<std::string> privateAddresses;
    std::vector<std::string> publicAddresses;
    PassphraseSource passphrases;
    std::function<void()> beforeAsking;  // runs before each passphrase is asked for

private:
    std::string keyDir;
};

// The global generator for one run, seeded from the seed file of the home
// rule (or a slow poll) and saved back before the run ends, as the window
// does at start-up and on closing.
class GlobalGenerator {
public:
    // A generator that could not be seeded stays unseeded: the encrypt road
    // refuses to draw from it and says why.
    void Start() { seeded = generator.InitGlobal(); }
    // Writes the seed file on a thread of its own, so that its waits for the
    // disk overlap the rest of the run. Nothing may draw from the generator
    // after this; the destructor waits for the file.
    void SaveAlongside() {
        if (!seeded || saver.joinable()) return;
        try {
            saver = std::thread([this] { saved = generator.SaveState(); });
        } catch (...) {
            saved = generator.SaveState();  // no thread to be had: save here
        }
        seeded = false;
    }
    // A seed file that could not be written is worth one line to the user.
    ~GlobalGenerator() {
        if (saver.joinable()) saver.join();
        if (seeded) saved = generator.SaveState();
        if (!saved.Failed()) return;
        std::string text = kSeedNotSaved + generator.SeedFilePath();
        if (saved.error != 0) text.append(": ").append(saved.Reason());
        Report(text);
    }
    CIsaac generator;

private:
    bool seeded = false;
    SeedSave saved{SeedSave::Outcome::Skipped};
    std::thread saver;
};

// When a private key here that the message named stayed locked, why, in one
// line that names it and says what to do; else empty.
std::string LockedKeyHint(const PassphraseSource& passphrases, const std::vector<LockedKey>& locked) {
    for (const LockedKey& key : locked) {
        for (const PassphraseSource::UnopenedKey& unopened : passphrases.Unopened()) {
            if (unopened.keyText != key.keyText) continue;
            const char* end = kKeyLockedCancelled;
            if (unopened.why == PassphraseSource::Outcome::NoWayToAsk) end = kKeyLockedNoWayToAsk;
            if (unopened.why == PassphraseSource::Outcome::Wrong) end = kKeyLockedWrong;
            return kKeyLockedStart + key.keyText + end;
        }
    }
    return {};
}

// What a decrypt that failed prints, a line each: the key that stayed locked
// and what to do; else what the window tells (nothing there: whether a block
// was found), then what in the text to mend when the run can tell.
std::vector<std::string> DecryptFailureLines(const DecryptOutcome& out, const PassphraseSource& passphrases) {
    const std::string hint = LockedKeyHint(passphrases, out.lockedKeys);
    if (!hint.empty()) return {hint};
    std::vector<std::string> lines{DecryptMessageText(out)};
    if (lines.front().empty()) lines.front() = out.foundBlock ? kNotDecrypted : kNoBlock;
    if (out.detail != RoadDetail::None) lines.push_back(RoadDetailText(out.detail, out.detailLine));
    return lines;
}

// Every recipient of an encrypt run: the -r addresses, then those of each -R file.
bool AllRecipients(const CliArguments& args, std::vector<std::string>& addresses, std::string& reason) {
    addresses = args.recipients;
    for (const std::string& file : args.recipientFiles) {
        if (!ReadRecipientFile(file, addresses, reason)) return false;
    }
    return true;
}

}  // namespace

int PrintToStandardOutput(std::string_view text) {
    OutputFile out;
    if (!out.Open("") || !out.Write(text) || !out.Commit()) return CannotWrite("", out.Error());
    return kExitOk;
}

bool LoadGivenPassphrase(const CliArguments& args, PassphraseSource& source, std::string& reason) {
    if (!args.passphraseFile.empty()) return source.LoadFile(args.passphraseFile, reason);
    if (args.passphraseFd >= 0) return source.LoadDescriptor(args.passphraseFd, reason);
    return true;
}

bool FindKeyDirectory(const CliArguments& args, HomeDirectories& home, std::string& reason) {
    if (!args.keyDir.empty()) {
        reason = KeyDirOptionProblem(args.keyDir);
        if (!reason.empty()) return false;
    }
    home = FindHome(args.keyDir);
    if (home.keyDir.empty()) {
        reason = kNoKeyDir;
        return false;
    }
    return true;
}

int RunEncrypt(const CliArguments& args) {
    std::vector<std::uint32_t> ticks{GetTickCount()};
    std::string reason;
    std::vector<std::string> recipients;
    if (!AllRecipients(args, recipients, reason)) return Fail(reason);
    Source input(true);
    if (!input.Open(args.input)) return CannotRead(args.input, input.Error());

    const bool signing = !args.signWith.empty();
    // The text is read twice when signed: once for the signature, once for the message.
    if (signing && !input.KeepForSecondRead()) return CannotRead(args.input, input.Error());

    LoadedKeys keys;
    // Own keys are known by their private key files, none of which is read
    // but the one that signs.
    const bool ownKeys = signing || args.toSelf;
    if (!keys.Load(args, reason, ownKeys ? PrivateKeyFiles::WhenNamed : PrivateKeyFiles::Skip)) return Fail(reason);
    if (args.toSelf && !AddOwnRecipient(keys.chain, recipients, reason)) return Fail(reason);
    const KeyRecord* signer = nullptr;
    if (signing) {
        const SignerChoice choice = ChooseSigner(keys.chain, args.signWith == kSignWithOwnKey ? "" : args.signWith);
        if (choice.fault != SignerFault::None) return Fail(SignerFaultText(choice));
        signer = choice.key;
    }
    // The window only offers loaded keys; here a mistyped address would be
    // dropped by the engine without a word, and its owner could not read.
    for (const std::string& r : recipients) {
        if (const std::string problem = KeyAddressProblem(r); !problem.empty()) return Fail(problem);
        const RecipientCheck check = CheckRecipientKeys(keys.chain, {r});
        if (check.gap == RecipientGap::NoPublicKeys) return Fail(kMsgNoPublicKeys);
        if (check.gap == RecipientGap::NoKey) return Fail(kNoPublicKeyFor + check.address + kImportKey);
    }
    // Whoever holds a domain key reads what goes to it: the user hears of each.
    RecipientList list;
    for (const std::string& r : recipients) list.Add(r);
    for (const RecipientKey& key : ResolveRecipientKeys(keys.chain, list)) {
        if (key.viaDomainKey) Report(key.recipient + kServedByDomainKey + key.record->address);
    }
    ticks.push_back(GetTickCount());

    GlobalGenerator global;
    global.Start();
    Sink output(args.output);
    input.Start();
    ticks.push_back(GetTickCount());
    EncryptRequest request{recipients, args.subject, ticks, GetTickCount(), [&global] { global.SaveAlongside(); }};
    request.signer = signer;
    if (args.compact) request.filler = Filler::Compact;
    request.rewind = [&input] { return input.Rewind(); };
    const std::size_t splitChars = args.splitChars > 0 ? static_cast<std::size_t>(args.splitChars) : 0;
    SplitOutput split(splitChars, output.Writer());
    const EncryptOutcome out = EncryptStream(keys.chain, global.generator, request, input.Reader(), split.Writer());
    input.Finish();
    if (input.NulAt()) return Fail(kTextHoldsNul + std::to_string(*input.NulAt()));
    if (out.fault == StreamFault::Read) return CannotRead(args.input, input.Error());
    if (split.TooManyParts()) return Fail(SplitFaultText(SplitFault::TooManyParts, splitChars));
    if (out.fault == StreamFault::Write) return CannotWrite(output);
    if (!out.ok) {
        const std::string told = EncryptMessageText(out);
        return Fail(told.empty() ? kMsgEncryptionError : told);
    }
    if (SplitFault fault; !split.Finish(fault))
        return fault == SplitFault::None ? CannotWrite(output) : Fail(SplitFaultText(fault, splitChars));
    // The block's own lines end in CR LF; so does its last one here, so that
    // what follows it in a terminal or a file starts on a line of its own.
    if (!output.Writer()(kBlockLineEnd) || !output.Commit()) return CannotWrite(output);
    for (const std::string& warning : WeakKeyTexts(out)) Report(kWarning + warning);
    return kExitOk;
}

int RunDecrypt(const CliArguments& args) {
    Source input;
    if (!input.Open(args.input)) return CannotRead(args.input, input.Error());

    LoadedKeys keys;
    std::string reason;
    if (!keys.Load(args, reason, PrivateKeyFiles::WhenNamed)) return Fail(reason);
    // A key the message names is asked for while the input is read: the
    // prompt must not follow the progress line on its line.
    keys.beforeAsking = [&input] { input.ClearProgress(); };

    // Reading a message draws nothing from the global generator, so the
    // seed file is neither read nor written.
    CIsaac unusedGenerator;
    Sink output(args.output, true);
    input.Start();
    DecryptOutcome out = DecryptStream(keys.chain, unusedGenerator, input.Reader(), output.Writer());
    input.Finish();
    keys.WarnOfUnlocked();
    int status = kExitOk;
    if (out.fault == StreamFault::Read) {
        status = CannotRead(args.input, input.Error());
    } else if (out.fault == StreamFault::Write) {
        status = CannotWrite(output);
    } else if (!out.ok) {
        for (const std::string& line : DecryptFailureLines(out, keys.passphrases)) status = Fail(line);
    } else if (const std::string verdict = SignatureVerdictText(out.signature, keys.chain);
               SignatureFails(out.signature, args.requireSignature)) {
        // Known only once the text is through: a file is not kept, and what
        // went to standard output is followed by the verdict and the status.
        status = Fail(verdict);
        if (args.requireSignature && out.signature.verdict != SignatureVerdict::Mismatch) Fail(kSignatureRequired);
    } else if (!args.subjectOut.empty()) {
        Sink subject(args.subjectOut);
        std::string shown = subject.Terminal() ? EscapeControls(out.subject) : out.subject;
        if (!subject.Writer()(shown) || !subject.Commit()) status = CannotWrite(subject);
        SecureWipe(shown);
    }
    if (status == kExitOk && !output.Commit()) status = CannotWrite(output);
    // The text is kept: it is all the message holds for anyone, and the
    // exit status tells a script that it is not the text that was sent, or
    // that the block around it was altered.
    const std::string where = IsStandard(args.output) ? kStandardOutputName : args.output;
    const bool kept = status == kExitOk;
    if (kept && out.cutAtNul) status = Fail(kCutAtNul + where);
    if (kept && out.textAfterEnd) status = Fail(kTextAfterEnd + where);
    if (kept) Report(SignatureVerdictText(out.signature, keys.chain));
    SecureWipe(out.subject);
    return status;
}

}  // namespace kalmo::cli
