// The commands of `kalmo` about keys themselves: keys (the key files of the
// key directory, read without a passphrase unless --check), export (the
// public key file text of one key) and import (a public key file text into
// the key directory), verify (a fingerprint given over another channel
// against a key's, marked verified on a match), backup and restore (one's
// own key pair to a folder and back). Each returns the process exit status (CliTexts.h) and
// writes its reasons to standard error; what it was asked for goes to
// standard output.
#pragma once

#include <string>

#include "cli/CliArguments.h"

namespace kalmo::cli {

int RunKeys(const CliArguments& args);
int RunExport(const CliArguments& args);
int RunImport(const CliArguments& args);
int RunVerify(const CliArguments& args);
int RunBackup(const CliArguments& args);
int RunRestore(const CliArguments& args);

// The key directory a command writes in: the home rule's, made (0700) when
// missing, or the --keydir given, which must exist; either must be writable.
// False with the reason (without a prefix).
[[nodiscard]] bool PrepareKeyDirectory(const CliArguments& args, std::string& dir, std::string& error);

}  // namespace kalmo::cli
