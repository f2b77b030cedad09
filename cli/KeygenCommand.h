// "kalmo keygen": makes a key pair and writes it as the two key files the
// keychain reads.
//
//   kalmo keygen -a ADDRESS [-n OWNER] [--bits N] [--keydir DIR]
//                [--passphrase-file FILE]
//
// The passphrase is the first line of FILE, or is asked twice, without echo,
// on the controlling terminal. Keys go to the executable's directory unless
// --keydir names another. Returns the exit status (CliTexts.h): 0 written,
// 1 failed (the reason on standard error after "kalmo keygen: ").
#pragma once

#include "cli/CliArguments.h"

namespace kalmo::cli {

// args as Parse left them for Command::Keygen.
int RunKeygen(const CliArguments& args);

}  // namespace kalmo::cli
