#include "cli/CliCommands.h"

#include <unistd.h>

#include <iostream>
#include <optional>
#include <thread>

#include "cli/CliTexts.h"
#include "cli/InputFile.h"
#include "cli/OutputFile.h"
#include "cli/PassphraseSource.h"
#include "cli/ProgressLine.h"
#include "keys/KeyFileDirectory.h"
#include "keys/Keychain.h"
#include "platform/Home.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"
#include "road/Commands.h"
#include "road/StreamCommands.h"

namespace kalmo::cli {
namespace {

int Fail(const std::string& reason) {
    std::cerr << kPrefix << reason << '\n';
    return kExitFailure;
}

// The system's own user texts are shown as they are, like a message box.
int FailWithUserText(const std::string& text) {
    std::cerr << text << '\n';
    return kExitFailure;
}

bool IsStandard(const std::string& path) { return path.empty() || path == kStandardStream; }

int CannotRead(const std::string& path) {
    return Fail(std::string(kCannotRead) + (IsStandard(path) ? kStandardInputName : path));
}

int CannotWrite(const std::string& path) {
    return Fail(std::string(kCannotWrite) + (IsStandard(path) ? kStandardOutputName : path));
}

// The input of a run, with the progress line fed as it is read.
class Source {
public:
    [[nodiscard]] bool Open(const std::string& path) { return file.Open(path); }

    // Starts the progress line; the clock runs from here.
    void Start() { progress.emplace(::isatty(STDERR_FILENO) == 1, file.KnownSize(), GetTickCount()); }
    void Finish() { progress.reset(); }

    StreamReader Reader() {
        return [this](char* buf, std::size_t size, std::size_t& got) {
            if (!file.Read(buf, size, got)) return false;
            if (progress) progress->Advance(got, GetTickCount());
            return true;
        };
    }

private:
    InputFile file;
    std::optional<ProgressLine> progress;
};

// The output of a run, made on its first bytes: a run refused before it
// writes anything leaves no file and no temporary file behind.
class Sink {
public:
    explicit Sink(std::string path) : path(std::move(path)) {}

    StreamWriter Writer() {
        return [this](std::string_view bytes) { return Ready() && file.Write(bytes); };
    }
    // Also makes an empty file for a run that wrote nothing.
    [[nodiscard]] bool Commit() { return Ready() && file.Commit(); }

private:
    bool Ready() {
        if (!opened) opened = file.Open(path);
        return opened;
    }
    std::string path;
    OutputFile file;
    bool opened = false;
};

// The keychain of one run: every key file of the directory, private ones
// first, each private one unlocked through the passphrase source; or the
// public ones only, for a command that never needs a private key. What the
// folder's files gave to warn about goes to standard error.
class LoadedKeys {
public:
    [[nodiscard]] bool Load(const CliArguments& args, std::string& reason, bool includePrivate = true) {
        HomeDirectories home;
        if (!FindKeyDirectory(args, home, reason)) return false;
        if (!args.passphraseFile.empty() && !passphrases.LoadFile(args.passphraseFile)) {
            reason = std::string(kCannotRead) + args.passphraseFile;
            return false;
        }
        chain.SetPassphrasePrompt([this](const std::string& keyText) { return passphrases.Ask(keyText); });
        const KeyFolderLoad load =
            LoadKeyDirectory(chain, home.keyDir, privateAddresses, publicAddresses, includePrivate);
        for (const KeyFolderWarning& warning : load.warnings)
            std::cerr << kPrefix << kWarning << KeyFolderWarningText(warning) << '\n';
        return true;
    }

    Keychain chain;
    std::vector<std::string> privateAddresses;
    std::vector<std::string> publicAddresses;

private:
    PassphraseSource passphrases;
};

// The global generator for one run, seeded from the seed file of the home
// rule (or a slow poll) and saved back before the run ends, as the window
// does at start-up and on closing.
class GlobalGenerator {
public:
    bool Start() { return seeded = generator.InitGlobal(); }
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
        std::cerr << kPrefix << kSeedNotSaved << generator.SeedFilePath();
        if (saved.error != 0) std::cerr << ": " << saved.Reason();
        std::cerr << '\n';
    }
    CIsaac generator;

private:
    bool seeded = false;
    SeedSave saved{SeedSave::Outcome::Skipped};
    std::thread saver;
};

}  // namespace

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
    Source input;
    if (!input.Open(args.input)) return CannotRead(args.input);

    LoadedKeys keys;
    std::string reason;
    if (!keys.Load(args, reason, false)) return Fail(reason);
    // The window only offers loaded keys; here a mistyped address would be
    // dropped by the engine without a word, and its owner could not read.
    for (const std::string& r : args.recipients) {
        if (keys.chain.FindPublicKey(r) == nullptr && keys.chain.FindDomainKey(r) == nullptr) {
            if (keys.publicAddresses.empty()) return FailWithUserText(kMsgNoPublicKeys);
            return Fail(std::string(kNoPublicKeyFor) + r);
        }
    }
    ticks.push_back(GetTickCount());

    GlobalGenerator global;
    if (!global.Start()) return Fail(kSeedFailed);
    Sink output(args.output);
    input.Start();
    ticks.push_back(GetTickCount());
    const StreamEncryptOutcome out =
        EncryptStream(keys.chain, global.generator,
                      StreamEncryptRequest{args.recipients, args.subject, ticks, GetTickCount(),
                                           [&global] { global.SaveAlongside(); }},
                      input.Reader(), output.Writer());
    input.Finish();
    if (out.fault == StreamFault::Read) return CannotRead(args.input);
    if (out.fault == StreamFault::Write) return CannotWrite(args.output);
    if (!out.ok) return FailWithUserText(out.userMessage.empty() ? kMsgEncryptionError : out.userMessage);
    if (!output.Commit()) return CannotWrite(args.output);
    for (const std::string& warning : out.warnings) std::cerr << kPrefix << kWarning << warning << '\n';
    return kExitOk;
}

int RunDecrypt(const CliArguments& args) {
    Source input;
    if (!input.Open(args.input)) return CannotRead(args.input);

    LoadedKeys keys;
    std::string reason;
    if (!keys.Load(args, reason)) return Fail(reason);

    // Reading a message draws nothing from the global generator, so the
    // seed file is neither read nor written.
    CIsaac unusedGenerator;
    Sink output(args.output);
    input.Start();
    StreamDecryptOutcome out = DecryptStream(keys.chain, unusedGenerator, input.Reader(), output.Writer());
    input.Finish();
    int status = kExitOk;
    if (out.fault == StreamFault::Read) {
        status = CannotRead(args.input);
    } else if (out.fault == StreamFault::Write) {
        status = CannotWrite(args.output);
    } else if (!out.ok) {
        status = out.userMessage.empty() ? Fail(out.foundBlock ? kNotDecrypted : kNoBlock)
                                         : FailWithUserText(out.userMessage);
        // What in the text to mend, when the road can tell: one more line.
        if (!out.detailText.empty()) Fail(out.detailText);
    } else if (!args.subjectOut.empty()) {
        Sink subject(args.subjectOut);
        if (!subject.Writer()(out.subject) || !subject.Commit()) status = CannotWrite(args.subjectOut);
    }
    if (status == kExitOk && !output.Commit()) status = CannotWrite(args.output);
    // The text is kept: it is all the message holds for anyone, and the
    // exit status tells a script that it is not the text that was sent.
    if (status == kExitOk && out.cutAtNul)
        status = Fail(std::string(kCutAtNul) + (IsStandard(args.output) ? kStandardOutputName : args.output));
    SecureWipe(out.subject);
    return status;
}

}  // namespace kalmo::cli
