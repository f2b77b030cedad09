// "kalmo keygen": makes a key pair and writes it as the two key files the
// keychain reads.
//
//   kalmo keygen -a ADDRESS [-n OWNER] [--bits N] [--keydir DIR]
//                [--passphrase-file FILE]
//
// The passphrase is the first line of FILE, or is asked twice, without echo,
// on the controlling terminal. Keys go to the executable's directory unless
// --keydir names another. Exit status: 0 written, 1 failed (the reason on
// standard error), 2 usage error.
#pragma once

namespace kalmo {

// argv[0] is "keygen".
int RunKeygen(int argc, char** argv);

}  // namespace kalmo
