// What the `kalmo` command line prints of its own, keygen's texts included.
// What the commands tell is worded as the window words it
// (road/RoadMessages.h) and goes to standard error as it is; kalmo's own
// wording of a decrypt failure (a key left locked, no block) is here.
#pragma once

#include "keys/PassphraseLimit.h"

namespace kalmo::cli {

static_assert(kMaxPassphraseBytes == 4096, "kUsage and the manual page name the passphrase limit");

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr const char* kUsage =
    "usage: kalmo COMMAND [OPTIONS]\n"
    "       kalmo --version\n"
    "\n"
    "Commands:\n"
    "  encrypt   encrypt a text to one or more recipients and write the armoured block\n"
    "  decrypt   find the first armoured block in a text and write the message text\n"
    "  keys      list the key files of the key directory\n"
    "  keygen    make a key pair (kalmo keygen --help)\n"
    "  export    write the public key file text of a key, to pass it on\n"
    "  import    take a public key file text into the key directory\n"
    "  verify    compare a key's fingerprint with the one its owner gave you, and mark it\n"
    "  backup    copy your key pair to a folder, to keep it safe\n"
    "  restore   bring a private key file back into the key directory\n"
    "\n"
    "kalmo encrypt [--keydir DIR] -r RECIPIENT... [-R FILE]... [-S] [-s SUBJECT] [-o OUTFILE]\n"
    "              [--sign | -u ADDRESS] [--compact] [--split N] [INFILE]\n"
    "  -r, --recipient RECIPIENT  a recipient: an address, or \"Name <address>\" as mail programs\n"
    "                             show it; repeat for more. Needs a public key of its own or of\n"
    "                             its domain (\"@domain\") in the key directory\n"
    "  -R, --recipients-file FILE the recipients listed in FILE, one a line; blank lines and\n"
    "                             lines starting with \"#\" are skipped; repeat for more\n"
    "  -S, --to-self              your own key too, so that you can read what you sent: the\n"
    "                             private key of the key directory (name yours with -r when\n"
    "                             there are several)\n"
    "  -s, --subject SUBJECT      the subject line, encrypted with the text; one line only\n"
    "  -i, --input INFILE         read the text from INFILE (default: standard input); the\n"
    "                             same as INFILE given on its own\n"
    "  -o, --output OUTFILE       write the block to OUTFILE (default: standard output)\n"
    "      --sign                 sign with your private key (the only one in the key\n"
    "                             directory; its passphrase is asked), so that recipients\n"
    "                             can tell the message is yours and unchanged\n"
    "  -u, --local-user ADDRESS   sign with the private key of ADDRESS (also --sign=ADDRESS)\n"
    "      --compact              the shortest block, for a chat: no random filler, so the\n"
    "                             block's length tells the text's length to within 16 bytes\n"
    "                             (else within the filler's 511)\n"
    "      --split N              for a chat that limits a message's length: write the block\n"
    "                             in numbered parts of at most N characters (at least 141),\n"
    "                             an empty line between two; decrypt joins them in any order\n"
    "  The text must not hold a NUL byte. The block ends with a line break.\n"
    "\n"
    "kalmo decrypt [--keydir DIR] [--passphrase-file FILE | --passphrase-fd N] [--subject-out FILE]\n"
    "              [--require-signature] [-o OUTFILE] [INFILE]\n"
    "  -i, --input INFILE         read the pasted text from INFILE (default: standard input);\n"
    "                             the same as INFILE given on its own; a block in parts is\n"
    "                             read whole when all its parts are there, in any order\n"
    "  -o, --output OUTFILE       write the message text to OUTFILE (default: standard output)\n"
    "      --subject-out FILE     write the message's subject to FILE\n"
    "      --require-signature    fail (exit status 1, no OUTFILE) unless the message carries\n"
    "                             a good signature by a key in the key directory\n"
    "  After the text, standard error tells whether the message was signed and by whom; a\n"
    "  bad signature exits with status 1 and leaves no OUTFILE.\n"
    "  Control characters of the message shown on a terminal are written as \\xNN.\n"
    "\n"
    "kalmo keys [--keydir DIR] [--long] [--check] [--passphrase-file FILE | --passphrase-fd N]\n"
    "  prints one line per key file, private keys first: ADDRESS, a tab, \"private\" or \"public\".\n"
    "  Asks for no passphrase (the key directory in use is named first, on standard error)\n"
    "      --long                then, tab-separated: the key's size in bits, its fingerprint,\n"
    "                            its owner and \"verified\" or \"unverified\" (\"-\" for what is\n"
    "                            not known of a locked private key)\n"
    "      --check               unlock each private key; a last column says \"ok\" or \"wrong\n"
    "                            passphrase\" (exit status 1 unless every key is ok)\n"
    "\n"
    "kalmo export [--keydir DIR] [--passphrase-file FILE | --passphrase-fd N] ADDRESS [-o OUTFILE]\n"
    "             [--qr PNGFILE]\n"
    "  writes the public key file text of ADDRESS, to send to others; derived from the private\n"
    "  key, whose passphrase is asked, when there is no public key file. Never a private key\n"
    "  -o, --output OUTFILE      write the text to OUTFILE (default: standard output)\n"
    "      --qr PNGFILE          write a QR code of the text as a PNG picture instead (the text\n"
    "                            too when -o is given)\n"
    "\n"
    "kalmo import [--keydir DIR] [-i INFILE | --qr PNGFILE] [--replace] [--domain]\n"
    "  finds a public key file text in the input (quoted in a mail, with other text around it)\n"
    "  and writes it into the key directory as ADDRESS#.pubrsa; prints its address, owner and\n"
    "  fingerprint. Private keys, keys under 2048 or over 16384 bits and keys unfit to carry a\n"
    "  message are refused; so is a key for an address whose private key is here, unless it\n"
    "  is that key's public half (its passphrase is asked to compare them)\n"
    "  -i, --input INFILE        read the text from INFILE (default: standard input)\n"
    "      --qr PNGFILE          read the text from a QR code in a PNG picture\n"
    "      --replace             replace a different key already there for the address\n"
    "      --domain              take a domain key (\"@domain\"): it serves every address of\n"
    "                            the domain without a key of its own, so whoever holds it\n"
    "                            reads their messages\n"
    "\n"
    "kalmo verify [--keydir DIR] ADDRESS FINGERPRINT\n"
    "  compares the key's fingerprint with the one its owner gave you by phone or in person\n"
    "  (blanks and case do not matter) and marks the key verified on a match; exit status 1\n"
    "  on a mismatch\n"
    "\n"
    "kalmo backup [--keydir DIR] ADDRESS -o DIR\n"
    "  writes your private key file (still under its passphrase), your public key file and a\n"
    "  note on where to keep them into DIR; overwrites nothing\n"
    "\n"
    "kalmo restore [--keydir DIR] [--passphrase-file FILE | --passphrase-fd N] FILE\n"
    "  brings a private key file back into the key directory once it opens with its\n"
    "  passphrase and no other key for its address is there\n"
    "\n"
    "Options of every command:\n"
    "      --keydir DIR           where the key files (\"ADDRESS#.pubrsa\", \"ADDRESS#.privrsa\")\n"
    "                             are read; DIR must exist (default: see below)\n"
    "      --passphrase-file FILE unlock private keys with the first line of FILE (default:\n"
    "                             ask on the terminal, without echo, for each private key)\n"
    "      --passphrase-fd N      unlock private keys with the first line read from\n"
    "                             descriptor N (as in 3<passphrase.txt)\n"
    "  -h, --help                 show this text\n"
    "  -V, --version              show the program's name and version (before any command)\n"
    "A value follows its option as the next word, after \"=\" (--recipient=ADDRESS) or, for a\n"
    "short option, attached (-rADDRESS). \"-\" names standard input or output wherever a file\n"
    "is named; standard input can carry only one of the text, a recipients file and the\n"
    "passphrase. A passphrase is at most 4096 bytes.\n"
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
inline constexpr const char* kNoRecipient = "encrypt needs at least one recipient (-r ADDRESS or -R FILE)";
// -S without a key of one's own, or with several to choose from.
inline constexpr const char* kNoOwnKey =
    "--to-self: no private key with a public key of its own is in the key directory";
inline constexpr const char* kSeveralOwnKeys =
    "--to-self: the key directory holds several private keys; name yours with -r ADDRESS: ";
inline constexpr const char* kSubjectLineBreak = "the subject must be a single line";
inline constexpr const char* kCannotRead = "cannot read ";
inline constexpr const char* kCannotWrite = "cannot write ";
inline constexpr const char* kNoKeyDir =
    "cannot find a directory for the key files: set HOME or KALMO_HOME, or use --keydir";
// kalmo keys, before its list: then the directory.
inline constexpr const char* kKeysReadFrom = "keys are read from ";
// Before each of the key folder's warnings.
inline constexpr const char* kWarning = "warning: ";
// A key that is not here, then the address and the next step.
inline constexpr const char* kNoPublicKeyFor = "no public key for ";
inline constexpr const char* kImportKey = "; get one with `kalmo import`";
inline constexpr const char* kMakeOrImportKey = "; make one with `kalmo keygen` or get one with `kalmo import`";
// Then the seed file's path, ": " and the system's reason.
inline constexpr const char* kSeedNotSaved = "warning: cannot write the seed file ";
inline constexpr const char* kNoBlock = "no armoured block found";
inline constexpr const char* kNotDecrypted = "the message could not be decrypted";
// Then where the text went.
inline constexpr const char* kCutAtNul =
    "the message's text held NUL bytes and was cut at each of them; what was left of it is written to ";
// Then where the text went: the block held more than the message.
inline constexpr const char* kTextAfterEnd =
    "the block holds text after the end of the message; the block was altered. The message's text is written "
    "to ";
inline constexpr const char* kStandardStream = "-";
inline constexpr const char* kStandardInputName = "standard input";
inline constexpr const char* kStandardOutputName = "standard output";
// The progress line of a long run (printf: prefix, percent, MiB done, MiB in
// all, MiB/s; or prefix, MiB done, MiB/s when the length is not known).
inline constexpr const char* kProgressKnownFormat = "%s%3u%%  %.0f of %.0f MiB  %.1f MiB/s";
inline constexpr const char* kProgressUnknownFormat = "%s%.0f MiB  %.1f MiB/s";
inline constexpr const char* kInternalError = "internal error";

// The version line: the program's name, a blank, then platform/Version.h's.
inline constexpr const char* kProgramName = "kalmo";

// Recipients, input and the standard streams (usage errors).
inline constexpr const char* kNotARecipient = "not a recipient: \"";  // then the value and a quote
inline constexpr const char* kInputTwice = "the input is named twice (-i and INFILE)";
inline constexpr const char* kStandardInputTwice =
    "standard input (\"-\") can carry only one of the text, a recipients file and the passphrase";
inline constexpr const char* kStandardOutputTwice =
    "standard output (\"-\") already carries the message text: name another file for --subject-out";
inline constexpr const char* kPassphraseTwice = "give --passphrase-file or --passphrase-fd, not both";
inline constexpr const char* kBadDescriptor = "--passphrase-fd needs a descriptor number, not ";
// A recipients file: then the file and what is wrong with it.
inline constexpr const char* kRecipientFileTooLarge = " is larger than 1 MiB";
inline constexpr const char* kRecipientFileLine = ", line ";  // then its number and:
inline constexpr const char* kRecipientFileNoAddress = ": not a recipient";
// Then the offset (from 0) of the first NUL byte.
inline constexpr const char* kTextHoldsNul =
    "the text holds a NUL byte, which a message cannot carry; nothing was encrypted. First NUL at byte ";
// Then ": " and the system's reason.
inline constexpr const char* kCannotReadPassphraseFile = "cannot read the passphrase file ";
inline constexpr const char* kCannotReadPassphraseFrom = "cannot read the passphrase from ";
inline constexpr const char* kDescriptorName = "descriptor ";
inline constexpr const char* kTypedName = "the terminal";
// "the passphrase from SOURCE is longer than N bytes"
inline constexpr const char* kPassphraseTooLongStart = "the passphrase from ";
inline constexpr const char* kPassphraseTooLongEnd = " is longer than ";
inline constexpr const char* kPassphraseTooLongUnit = " bytes";
// The terminal prompt: then the key's owner and address, and its end.
inline constexpr const char* kPassphrasePromptStart = "Passphrase for ";
inline constexpr const char* kPassphrasePromptEnd = ": ";
// On the terminal, before the next try: then the count and one of the ends.
inline constexpr const char* kWrongPassphrase = "wrong passphrase; ";
inline constexpr const char* kTryLeft = " try left";
inline constexpr const char* kTriesLeft = " tries left";
inline constexpr const char* kNoTriesLeft = "no tries left for ";  // then the key
// decrypt, when the key that would open the message stays locked: then the
// key, and one of the ends.
inline constexpr const char* kKeyLockedStart = "the message is for the private key of ";
inline constexpr const char* kKeyLockedNoWayToAsk =
    ", which is locked and cannot be asked for here: give its passphrase with --passphrase-file FILE "
    "or --passphrase-fd N";
inline constexpr const char* kKeyLockedWrong = ", which the passphrase given does not unlock";
inline constexpr const char* kKeyLockedCancelled = ", which stays locked: no passphrase was given";
inline constexpr const char* kNoPassphraseHere =
    "no passphrase given: without a terminal, give it with --passphrase-file FILE or --passphrase-fd N";

// keys, export and import.
inline constexpr const char* kExportNoAddress = "export needs the address of a key (kalmo export ADDRESS)";
// A column of kalmo keys --long whose value is not known while the key is locked.
inline constexpr const char* kLockedColumn = "-";
// The last column of kalmo keys --check.
inline constexpr const char* kKeyCheckOk = "ok";
inline constexpr const char* kKeyCheckWrongPassphrase = "wrong passphrase";
inline constexpr const char* kKeyCheckNoPassphrase = "no passphrase given";
inline constexpr const char* kKeyCheckNoTerminal =
    "no passphrase could be asked for: without a terminal, use --passphrase-file or --passphrase-fd";
inline constexpr const char* kImportReplaceHint =
    "compare the fingerprints with the key's owner; to replace the present key, import again with --replace";
inline constexpr const char* kImportDomainHint =
    "if the domain's owner gave you this key and you have compared its fingerprint with them, import again with "
    "--domain";
// Before a message is encrypted: the recipient, then this, then the domain key's address.
inline constexpr const char* kServedByDomainKey = " has no key of its own: it is encrypted to the domain key ";
// Then the limit in bytes.
inline constexpr const char* kImportTooLong = "the text to import is longer than the limit of ";

// verify, backup and restore.
inline constexpr const char* kVerifyUsage =
    "verify needs the address of a key and the fingerprint you were given (kalmo verify ADDRESS FINGERPRINT)";
inline constexpr const char* kBackupUsage =
    "backup needs the address of your key and a folder to write to (kalmo backup ADDRESS -o DIR)";
inline constexpr const char* kRestoreUsage = "restore needs a private key file (kalmo restore FILE)";
// Then the address.
inline constexpr const char* kVerifyMatched = "the fingerprints match; marked verified: ";
inline constexpr const char* kVerifyMismatch =
    "the fingerprints differ: the key in the key folder is not the one you were given. It is not marked verified; "
    "do not use it until you have found out why. Key: ";
inline constexpr const char* kVerifyKeyLine = "in the key folder: ";
inline constexpr const char* kVerifyGivenLine = "given:             ";
inline constexpr const char* kVerifyNotFingerprint =
    "not a fingerprint: a fingerprint is 64 hex digits (0-9, A-F), in groups of four or not";
inline constexpr const char* kNoStateDir =
    "cannot find a directory for the list of verified keys: set HOME or KALMO_HOME";
// The column of kalmo keys --long for a key marked verified, and for one that is not.
inline constexpr const char* kVerifiedColumn = "verified";
inline constexpr const char* kUnverifiedColumn = "unverified";
// After keygen on a terminal: then the backup command.
inline constexpr const char* kKeygenBackupHint =
    "back up the new key pair now, to a USB stick or another safe place, with: ";
// Then the folder, ": " and the system's reason.
inline constexpr const char* kBackupNoFolder = "cannot write in the backup folder ";

// QR pictures: each then the file.
inline constexpr const char* kQrTooLarge = "the picture is over 8 MiB or 4096 pixels a side: ";
inline constexpr const char* kQrNotPng = "not a PNG picture: ";
inline constexpr const char* kQrNoCode = "no QR code found in ";
inline constexpr const char* kQrKeyTooLong = "the public key file is too long for one QR code";

// keygen: its usage, its own wording of the usage errors, and its reports.
inline constexpr const char* kKeygenUsage =
    "usage: kalmo keygen -a ADDRESS [-n OWNER] [--bits N] [--keydir DIR]\n"
    "                    [--passphrase-file FILE | --passphrase-fd N]\n";
inline constexpr const char* kKeygenUnknownOption = "unknown option ";
inline constexpr const char* kKeygenMissingValue = "option ";  // then the option's name and:
inline constexpr const char* kKeygenMissingValueEnd = " needs a value";
inline constexpr const char* kNotANumber = " needs a whole number, not \"";  // after the option's name
inline constexpr const char* kKeygenNoAddress = "an address (-a) is required";
// The second ask for the new passphrase names the key with this after it.
inline constexpr const char* kKeygenRepeatSuffix = " (again)";
// After kWarning.
inline constexpr const char* kKeygenShortPassphrase =
    "a short passphrase is easy to guess: a few words make a stronger one";
// Asked on the terminal after the warning, when the passphrase was typed there.
inline constexpr const char* kKeygenTakeShort = "Take the short passphrase anyway? (y/N): ";
inline constexpr const char* kKeygenShortNotTaken = "the short passphrase was not taken; no key was made";
inline constexpr const char* kKeygenPassphraseMismatch = "the two passphrases differ";
inline constexpr const char* kKeygenCancelled = "no passphrase given: the terminal closed";
// Then the directory, ": " and the system's reason.
inline constexpr const char* kKeygenCannotMakeKeyDir = "cannot make the key directory ";
inline constexpr const char* kKeygenCannotWriteKeyDir = "cannot write in the key directory ";
inline constexpr const char* kKeygenGenerating = "generating a ";  // then the key size and:
inline constexpr const char* kKeygenGeneratingEnd = "-bit RSA key and calibrating its passphrase...";
inline constexpr const char* kKeygenKeyId = "keyid ";
inline constexpr const char* kKeygenIterations = "PBKDF2-HMAC-SHA256 iterations: ";

// ---- signing (encrypt --sign) and the verdict after decrypt ----
inline constexpr const char* kSignNoOwnKey =
    "no private key here to sign with; make one with `kalmo keygen`";
inline constexpr const char* kSignSeveralOwn =
    "several private keys here; name the one to sign with: -u ADDRESS (";  // then the addresses and ")"
inline constexpr const char* kSignNotOwn = "no private key here for ";  // then the address
inline constexpr const char* kSignStayedLocked = "the private key to sign with stayed locked: ";  // then the address
inline constexpr const char* kSignatureGood = "good signature from ";  // then the signer, ", fingerprint " and it
inline constexpr const char* kSignatureFingerprint = ", fingerprint ";
inline constexpr const char* kSignatureUnknown = "signed by ";  // then the address and:
inline constexpr const char* kSignatureUnknownEnd =
    ", whose public key is not here; get it with `kalmo import` and check its fingerprint: ";
inline constexpr const char* kSignatureOtherKey = ", but not with the key here for that address (";
inline constexpr const char* kSignatureOtherKeyEnd = "): the signer is not proven";
inline constexpr const char* kSignatureBad =
    "BAD signature: the text, its subject or its recipients were changed after it was signed, or another key "
    "signed it";
inline constexpr const char* kSignatureNone = "not signed: the sender is not proven";
inline constexpr const char* kSignatureRequired = "a good signature was required; the text was not kept";

}  // namespace kalmo::cli
