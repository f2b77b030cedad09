// A whole `kalmo` command line, parsed into one struct by one table of
// commands and one of options (CliArguments.cpp).
//
// An option takes its value as the next word, after "=" in the long form
// ("--keydir=DIR", "--keydir=" for an empty one) or attached to the short
// form ("-rADDRESS"); "-r" and "-R" may be repeated, and a later value of any
// other option replaces an earlier one. A command may take one word that is
// no option: encrypt's and decrypt's input file (INPUT, as -i), export's
// ADDRESS. Nothing is opened or read: beyond the form of the words, Parse
// checks only what needs no file (encrypt's recipients, each made an
// address, and subject line; that standard input and output are each named
// for one use only; keygen's address, owner and key size). It throws
// nothing: a usage error comes back as its text, in the wording of the
// command it belongs to.
#pragma once

#include <string>
#include <vector>

#include "keys/KeyGen.h"

namespace kalmo::cli {

// encrypt's --sign without an address: no address starts with "-".
inline constexpr const char* kSignWithOwnKey = "-";

// None: no command, only the general help.
enum class Command { None, Encrypt, Decrypt, Keys, Keygen, Export, Import, Verify, Backup, Restore };

struct CliArguments {
    Command command = Command::None;
    bool help = false;
    bool version = false;        // "kalmo --version": nothing else is parsed
    std::string keyDir;          // empty: the home rule's (platform/Home.h)
    std::string passphraseFile;  // empty: none ("-": standard input)
    int passphraseFd = -1;       // --passphrase-fd; -1: none

    // encrypt and decrypt
    std::vector<std::string> recipients;      // addresses, as the engine's recipient list takes them
    std::vector<std::string> recipientFiles;  // -R, read when the command runs
    bool toSelf = false;                      // -S: the user's own key too
    bool compact = false;                     // --compact: no random filler
    std::string subject;
    std::string input;            // empty or "-": standard input
    std::string positionalInput;  // INPUT as given; Parse moves it into input
    std::string output;           // empty or "-": standard output
    std::string subjectOut;       // empty: subject not written
    // encrypt: sign when not empty; kSignWithOwnKey for "the only private
    // key here", else the signer's address
    std::string signWith;
    int splitChars = -1;  // encrypt --split: parts of at most this many characters; -1: one whole block
    bool requireSignature = false;  // decrypt: only a verified signature keeps the text

    // keygen, and export's ADDRESS
    std::string address;
    std::string owner;  // empty: the address
    int bits = kDefaultKeyBits;

    // keys
    bool longList = false;  // --long
    bool check = false;     // --check: unlock each private key
    // import
    bool replace = false;
    bool domain = false;  // --domain: a domain key may be taken
    // verify: ADDRESS, then the fingerprint (the words after ADDRESS, joined
    // by blanks, so that it may be pasted unquoted); backup: ADDRESS and -o
    // DIR; restore: FILE as input.
    std::string fingerprint;
    // export and import: a PNG picture of a QR code, written or read
    // instead of the text.
    std::string qrFile;

    // argv as main gets it. False with the reason on a usage error; command
    // is then the command whose usage it was, when there was one.
    [[nodiscard]] bool Parse(int argc, char** argv, std::string& reason);
};

// keygen's options as given, without a passphrase; the key directory as
// given (empty when none was).
KeyGenOptions KeyGenOptionsOf(const CliArguments& args);

}  // namespace kalmo::cli
