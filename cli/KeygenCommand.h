// "kalmo keygen": makes a key pair and writes it as the two key files the
// keychain reads.
//
//   kalmo keygen -a ADDRESS [-n OWNER] [--bits N] [--keydir DIR]
//                [--passphrase-file FILE]
//
// The passphrase is the first line of FILE, or is asked twice, without echo,
// on the controlling terminal. Keys go to the key directory of the home rule
// (platform/Home.h), which is made when missing, or to the --keydir given;
// either must be writable before the passphrase is asked. Returns the exit status (CliTexts.h): 0 written,
// 1 failed (the reason on standard error after "kalmo keygen: ").
#pragma once

#include "cli/CliArguments.h"

namespace kalmo::cli {

// args as Parse left them for Command::Keygen.
int RunKeygen(const CliArguments& args);

}  // namespace kalmo::cli
