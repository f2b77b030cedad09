// The longest passphrase the program takes, in bytes. Every place a
// passphrase comes in holds to it: the command line's passphrase file,
// descriptor and terminal prompt, keygen, and the window's passphrase
// dialog; and the keychain opens a key under a passphrase of any length up
// to it. So a key can always be opened with the passphrase it was made with.
#pragma once

#include <cstddef>

namespace kalmo {

inline constexpr std::size_t kMaxPassphraseBytes = 4096;

}  // namespace kalmo
