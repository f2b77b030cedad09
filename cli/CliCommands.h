// The two commands of `kalmo` that run on the window-free road: encrypt and
// decrypt. Each returns the process exit status (CliTexts.h) and writes its
// reasons to standard error.
#pragma once

#include <string>

#include "cli/CliArguments.h"
#include "platform/Home.h"

namespace kalmo::cli {

// The key directory of a run: the home rule (platform/Home.h) with
// --keydir. False with the reason when --keydir names no directory, or when
// no directory can be found at all.
[[nodiscard]] bool FindKeyDirectory(const CliArguments& args, HomeDirectories& home, std::string& reason);

int RunEncrypt(const CliArguments& args);
int RunDecrypt(const CliArguments& args);

}  // namespace kalmo::cli
