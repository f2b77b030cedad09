#include "cli/CliCommands.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "app/road/Commands.h"
#include "cli/CliTexts.h"
#include "cli/PassphraseSource.h"
#include "keys/KeyFileDirectory.h"
#include "keys/Keychain.h"
#include "platform/Platform.h"
#include "random/CIsaac.h"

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

bool ReadAll(const std::string& path, std::string& bytes) {
    if (IsStandard(path)) {
        std::ostringstream all;
        all << std::cin.rdbuf();
        bytes = std::move(all).str();
        return !std::cin.bad();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteAll(const std::string& path, const std::string& bytes) {
    if (IsStandard(path)) {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        return static_cast<bool>(std::cout);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

void Wipe(std::string& s) {
    SecureWipe(s.data(), s.size());
    s.clear();
}

// The keychain of one run: every key file of the directory, private ones
// first, each private one unlocked through the passphrase source.
class LoadedKeys {
public:
    [[nodiscard]] bool Load(const CliArguments& args, std::string& reason) {
        if (!args.passphraseFile.empty() && !passphrases.LoadFile(args.passphraseFile)) {
            reason = std::string(kCannotRead) + args.passphraseFile;
            return false;
        }
        std::string dir = args.keyDir.empty() ? ExecutableDirectory() : args.keyDir;
        if (dir.empty()) {
            reason = kNoKeyDir;
            return false;
        }
        chain.SetPassphrasePrompt([this](const std::string& keyText) { return passphrases.Ask(keyText); });
        LoadKeyDirectory(chain, dir, privateAddresses, publicAddresses);
        return true;
    }

    Keychain chain;
    std::vector<std::string> privateAddresses;
    std::vector<std::string> publicAddresses;

private:
    PassphraseSource passphrases;
};

// The global generator for one run, seeded from the seed file beside the
// program (or a slow poll) and saved back when the run ends, as the window
// does at start-up and on closing.
class GlobalGenerator {
public:
    bool Start() { return seeded = generator.InitGlobal(); }
    ~GlobalGenerator() {
        if (seeded) (void)generator.SaveState();
    }
    CIsaac generator;

private:
    bool seeded = false;
};

}  // namespace

int RunEncrypt(const CliArguments& args) {
    std::vector<std::uint32_t> ticks{GetTickCount()};
    std::string text;
    if (!ReadAll(args.input, text)) return Fail(std::string(kCannotRead) + (IsStandard(args.input) ? "standard input" : args.input));
    ticks.push_back(GetTickCount());

    LoadedKeys keys;
    std::string reason;
    if (!keys.Load(args, reason)) return Fail(reason);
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
    EncryptOutcome out = EncryptText(keys.chain, global.generator,
                                     EncryptRequest{args.recipients, args.subject, text, ticks});
    Wipe(text);
    if (!out.ok) return FailWithUserText(out.userMessage.empty() ? kMsgEncryptionError : out.userMessage);
    if (!WriteAll(args.output, out.armour)) return Fail(std::string(kCannotWrite) + (IsStandard(args.output) ? "standard output" : args.output));
    return kExitOk;
}

int RunDecrypt(const CliArguments& args) {
    std::string pasted;
    if (!ReadAll(args.input, pasted)) return Fail(std::string(kCannotRead) + (IsStandard(args.input) ? "standard input" : args.input));

    LoadedKeys keys;
    std::string reason;
    if (!keys.Load(args, reason)) return Fail(reason);

    GlobalGenerator global;
    if (!global.Start()) return Fail(kSeedFailed);
    DecryptOutcome out = DecryptText(keys.chain, global.generator, pasted);
    if (!out.ok) {
        if (!out.userMessage.empty()) return FailWithUserText(out.userMessage);
        return Fail(out.foundBlock ? kNotDecrypted : kNoBlock);
    }
    int status = kExitOk;
    if (!args.subjectOut.empty() && !WriteAll(args.subjectOut, out.subject)) {
        status = Fail(std::string(kCannotWrite) + args.subjectOut);
    } else if (!WriteAll(args.output, out.body)) {
        status = Fail(std::string(kCannotWrite) + (IsStandard(args.output) ? "standard output" : args.output));
    }
    Wipe(out.body);
    Wipe(out.subject);
    return status;
}

int RunKeys(const CliArguments& args) {
    LoadedKeys keys;
    std::string reason;
    if (!keys.Load(args, reason)) return Fail(reason);
    std::string list;
    for (const std::string& a : keys.privateAddresses) list += a + "\tprivate\n";
    for (const std::string& a : keys.publicAddresses) list += a + "\tpublic\n";
    if (!WriteAll("", list)) return Fail(std::string(kCannotWrite) + "standard output");
    return kExitOk;
}

}  // namespace kalmo::cli
