// What the `kalmo` command line prints of its own, keygen's texts included.
// The commands' user texts (road/Commands.h) go to standard error as
// they are.
#pragma once

namespace kalmo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr const char* kUsage =
    "usage: kalmo COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  encrypt   encrypt a text to one or more recipients and write the armoured block\n"
    "  decrypt   find the first armoured block in a text and write the message text\n"
    "  keys      list the key files of the key directory\n"
    "  keygen    make a key pair (kalmo keygen --help)\n"
    "  export    write the public key file text of a key, to pass it on\n"
    "  import    take a public key file text into the key directory\n"
    "\n"
    "kalmo encrypt [--keydir DIR] -r ADDRESS [-r ADDRESS]... [-s SUBJECT] [-i INFILE] [-o OUTFILE]\n"
    "  -r, --recipient ADDRESS   a recipient; repeat for more. Needs a public key of its own\n"
    "                            or of its domain (\"@domain\") in the key directory\n"
    "  -s, --subject SUBJECT     the subject line, encrypted with the text; one line only\n"
    "  -i, --input INFILE        read the text from INFILE (default: standard input)\n"
    "  -o, --output OUTFILE      write the block to OUTFILE (default: standard output)\n"
    "\n"
    "kalmo decrypt [--keydir DIR] [--passphrase-file FILE] [--subject-out FILE] [-i INFILE] [-o OUTFILE]\n"
    "  -i, --input INFILE        read the pasted text from INFILE (default: standard input)\n"
    "  -o, --output OUTFILE      write the message text to OUTFILE (default: standard output)\n"
    "      --subject-out FILE    write the message's subject to FILE\n"
    "\n"
    "kalmo keys [--keydir DIR] [--long] [--check] [--passphrase-file FILE]\n"
    "  prints one line per key file, private keys first: ADDRESS, a tab, \"private\" or \"public\".\n"
    "  Asks for no passphrase (the key directory in use is named first, on standard error)\n"
    "      --long                then, tab-separated: the key's size in bits, its fingerprint\n"
    "                            and its owner (\"-\" for the size and fingerprint of a locked\n"
    "                            private key)\n"
    "      --check               unlock each private key; a last column says \"ok\" or \"wrong\n"
    "                            passphrase\" (exit status 1 unless every key is ok)\n"
    "\n"
    "kalmo export [--keydir DIR] [--passphrase-file FILE] ADDRESS [-o OUTFILE]\n"
    "  writes the public key file text of ADDRESS, to send to others; derived from the private\n"
    "  key, whose passphrase is asked, when there is no public key file. Never a private key\n"
    "  -o, --output OUTFILE      write the text to OUTFILE (default: standard output)\n"
    "\n"
    "kalmo import [--keydir DIR] [-i INFILE] [--replace]\n"
    "  finds a public key file text in the input (quoted in a mail, with other text around it)\n"
    "  and writes it into the key directory as ADDRESS#.pubrsa; prints its address, owner and\n"
    "  fingerprint. Keys under 2048 bits and private keys are refused\n"
    "  -i, --input INFILE        read the text from INFILE (default: standard input)\n"
    "      --replace             replace a different key already there for the address\n"
    "\n"
    "Options of every command:\n"
    "      --keydir DIR           where the key files (\"ADDRESS#.pubrsa\", \"ADDRESS#.privrsa\")\n"
    "                             are read; DIR must exist (default: see below)\n"
    "      --passphrase-file FILE unlock private keys with the first line of FILE (default:\n"
    "                             ask on the terminal, without echo, for each private key)\n"
    "  -h, --help                 show this text\n"
    "\n"
    "Where key files and the random generator's seed file \"zuviruriv.rnd\" live:\n"
    "  KALMO_HOME=DIR set     both in DIR\n"
    "  a portable copy        both beside this program, when its directory holds a file\n"
    "                         \"kalmo.portable\", the seed file or a key file\n"
    "  otherwise              keys in $XDG_DATA_HOME/kalmoclipboard/keys/\n"
    "                         (~/.local/share/kalmoclipboard/keys/), the seed file in\n"
    "                         $XDG_STATE_HOME/kalmoclipboard/ (~/.local/state/kalmoclipboard/)\n"
    "--keydir moves the key files only. encrypt reads the seed file and rewrites it before\n"
    "it ends; decrypt, keys and keygen leave it alone.\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 usage error.\n";

inline constexpr const char* kUsageHint = "Try 'kalmo --help' for the commands and their options.\n";
inline constexpr const char* kPrefix = "kalmo: ";
inline constexpr const char* kNoCommand = "no command given";
inline constexpr const char* kUnknownCommand = "unknown command: ";
inline constexpr const char* kUnknownOption = "unknown option: ";
inline constexpr const char* kMissingValue = "option needs a value: ";
inline constexpr const char* kUnexpectedArgument = "unexpected argument: ";
inline constexpr const char* kNoRecipient = "encrypt needs at least one recipient (-r ADDRESS)";
inline constexpr const char* kSubjectLineBreak = "the subject must be a single line";
inline constexpr const char* kCannotRead = "cannot read ";
inline constexpr const char* kCannotWrite = "cannot write ";
inline constexpr const char* kNoKeyDir =
    "cannot find a directory for the key files: set HOME or KALMO_HOME, or use --keydir";
// kalmo keys, before its list: then the directory.
inline constexpr const char* kKeysReadFrom = "keys are read from ";
// Before each of the key folder's warnings.
inline constexpr const char* kWarning = "warning: ";
inline constexpr const char* kNoPublicKeyFor = "no public key for ";
inline constexpr const char* kSeedFailed = "the random generator could not be seeded";
// Then the seed file's path, ": " and the system's reason.
inline constexpr const char* kSeedNotSaved = "warning: cannot write the seed file ";
inline constexpr const char* kNoBlock = "no armoured block found";
inline constexpr const char* kNotDecrypted = "the message could not be decrypted";
// Then where the text went.
inline constexpr const char* kCutAtNul =
    "the message's text held NUL bytes and was cut at each of them; what was left of it is written to ";
inline constexpr const char* kPassphrasePrompt = "Passphrase for %s: ";
inline constexpr const char* kStandardStream = "-";
inline constexpr const char* kStandardInputName = "standard input";
inline constexpr const char* kStandardOutputName = "standard output";
// The progress line of a long run (printf: prefix, percent, MiB done, MiB in
// all, MiB/s; or prefix, MiB done, MiB/s when the length is not known).
inline constexpr const char* kProgressKnownFormat = "%s%3u%%  %.0f of %.0f MiB  %.1f MiB/s";
inline constexpr const char* kProgressUnknownFormat = "%s%.0f MiB  %.1f MiB/s";
inline constexpr const char* kInternalError = "internal error";

// keys, export and import.
inline constexpr const char* kExportNoAddress = "export needs the address of a key (kalmo export ADDRESS)";
// A column of kalmo keys --long whose value is not known while the key is locked.
inline constexpr const char* kLockedColumn = "-";
// The last column of kalmo keys --check.
inline constexpr const char* kKeyCheckOk = "ok";
inline constexpr const char* kKeyCheckWrongPassphrase = "wrong passphrase";
inline constexpr const char* kKeyCheckNoPassphrase = "no passphrase given";
inline constexpr const char* kKeyCheckNoTerminal =
    "no passphrase could be asked for: without a terminal, use --passphrase-file";
inline constexpr const char* kImportReplaceHint =
    "compare the fingerprints with the key's owner; to replace the present key, import again with --replace";
// Then the limit in bytes.
inline constexpr const char* kImportTooLong = "the text to import is longer than the limit of ";

// keygen: its usage, its own wording of the usage errors, and its reports.
inline constexpr const char* kKeygenUsage =
    "usage: kalmo keygen -a ADDRESS [-n OWNER] [--bits N] [--keydir DIR] [--passphrase-file FILE]\n";
inline constexpr const char* kKeygenPrefix = "kalmo keygen: ";
inline constexpr const char* kKeygenUnknownOption = "unknown option ";
inline constexpr const char* kKeygenMissingValue = "option ";  // then the option's name and:
inline constexpr const char* kKeygenMissingValueEnd = " needs a value";
inline constexpr const char* kNotANumber = " needs a whole number, not \"";  // after the option's name
inline constexpr const char* kKeygenNoAddress = "an address (-a) is required";
inline constexpr const char* kKeygenNoTerminal = "no passphrase given (without a terminal, use --passphrase-file)";
// The second ask for the new passphrase names the key with this after it.
inline constexpr const char* kKeygenRepeatSuffix = " (again)";
inline constexpr const char* kKeygenPassphraseMismatch = "the two passphrases differ";
inline constexpr const char* kKeygenCannotReadPassphrase = "cannot read the passphrase file: ";
// Then the directory, ": " and the system's reason.
inline constexpr const char* kKeygenCannotMakeKeyDir = "cannot make the key directory ";
inline constexpr const char* kKeygenCannotWriteKeyDir = "cannot write in the key directory ";
inline constexpr const char* kKeygenGenerating = "generating a ";  // then the key size and:
inline constexpr const char* kKeygenGeneratingEnd = "-bit RSA key and calibrating its passphrase...\n";
inline constexpr const char* kKeygenKeyId = "keyid ";
inline constexpr const char* kKeygenIterations = "PBKDF2-HMAC-SHA256 iterations: ";

}  // namespace kalmo::cli
