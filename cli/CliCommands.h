// The two commands of `kalmo` that run on the window-free road, encrypt and
// decrypt, and what keygen and the key commands share with them. Each
// returns the process exit status (CliTexts.h) and writes its reasons to
// standard error (Report.h).
#pragma once

#include <string>
#include <string_view>

#include "cli/CliArguments.h"
#include "cli/PassphraseSource.h"
#include "platform/Home.h"

namespace kalmo::cli {

// The key directory of a run: the home rule (platform/Home.h) with
// --keydir. False with the reason when --keydir names no directory, or when
// no directory can be found at all.
[[nodiscard]] bool FindKeyDirectory(const CliArguments& args, HomeDirectories& home, std::string& reason);

// The passphrase given with --passphrase-file or --passphrase-fd, loaded
// into source; true, and nothing loaded, when neither was given. False with
// the reason when it cannot be read.
[[nodiscard]] bool LoadGivenPassphrase(const CliArguments& args, PassphraseSource& source, std::string& reason);

// Writes text to standard output: kExitOk, or kExitFailure with the reason
// on standard error ("cannot write standard output: No space left on device").
int PrintToStandardOutput(std::string_view text);

int RunEncrypt(const CliArguments& args);
int RunDecrypt(const CliArguments& args);

}  // namespace kalmo::cli
