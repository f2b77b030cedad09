// The three commands of `kalmo` that run on the window-free road: encrypt,
// decrypt and keys. Each returns the process exit status (CliTexts.h) and
// writes its reasons to standard error.
#pragma once

#include "cli/CliArguments.h"

namespace kalmo::cli {

int RunEncrypt(const CliArguments& args);
int RunDecrypt(const CliArguments& args);
int RunKeys(const CliArguments& args);

}  // namespace kalmo::cli
