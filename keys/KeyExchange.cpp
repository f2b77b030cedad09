/*
 * Finds an RSA public key file inside pasted or mailed text, checks it and writes it into the key
 * folder, and exports a public key from that folder. The text is split into unquoted lines, and
 * any private key block refuses the whole text. Otherwise the three header lines and the public
 * block are rebuilt into key file text, which ReadFoundText then checks field by field.
 * ImportPublicKey holds the result against the folder's own private key for the address and then
 * against public files already there. Only then does it place the new file and remove copies under
 * the address in other letter case. Each outcome is a KeyImport or KeyExport whose status
 * KeyImportText or KeyExportText turns into words.
 */
#include "keys/KeyExchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "keys/KeyAddress.h"
#include "keys/KeyFileDirectory.h"
#include "keys/KeyGen.h"
#include "keys/KeyTexts.h"
#include "keys/PlainText.h"
#include "keys/PublicKey.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

constexpr std::string_view kBeginLine = "-----BEGIN ";
constexpr std::string_view kPublicBegin = "-----BEGIN RSA PUBLIC KEY-----";
constexpr std::string_view kPublicEnd = "-----END RSA PUBLIC KEY-----";
constexpr std::string_view kPrivateLabel = "PRIVATE KEY";
// The header lines in the order a key file holds them; HeaderBefore matches them from last to
// first, and index 2, the email line, is what HoldsPublicKeyText looks for.
constexpr std::string_view kHeaderPrefixes[] = {"keyid:", "owner:", "email:"};

// Formats in two passes: vsnprintf with no buffer only measures, and the second call writes into a
// string of that length, where size + 1 covers the terminating null the string already has room
// for. va_copy is needed because the first pass uses up args; a formatting error (negative n)
// gives the empty string.
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// ---------------------------------------------------------------- finding --

// The public key file found in a text.
struct PublicKeyText {
    std::string keyid;
    std::string owner;
    std::string address;
    EvpPkeyPtr key;
};

// The lines of a pasted text without their line ends (LF, CR LF or CR), mail
// quoting ("> ", ">> ", "> > ") and the blanks around them.
std::vector<std::string_view> UnquotedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // A CR LF pair is one line end, so it makes no blank line, while a lone CR ends a line
            // as LF does, and a final line end adds no empty line: "> a\r\n>> b\rc" gives "a",
            // "b", "c".
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        // Any run of '>', spaces and tabs at the start goes, in any mix, so "> > x" and ">>x" both
        // become "x"; a line of quote marks or blanks alone becomes empty.
        const std::size_t first = line.find_first_not_of("> \t");
        line = first == std::string_view::npos ? std::string_view() : line.substr(first);
        const std::size_t last = line.find_last_not_of(" \t");
        lines.push_back(line.substr(0, last == std::string_view::npos ? 0 : last + 1));
    }
    return lines;
}

bool IsPrivateBegin(std::string_view line) {
    // The label may sit anywhere on the begin line, so "RSA PRIVATE KEY", "ENCRYPTED PRIVATE KEY"
    // and plain "PRIVATE KEY" all count.
    return line.starts_with(kBeginLine) && line.find(kPrivateLabel) != std::string_view::npos;
}

// The three header lines before the begin line at `begin`, blank lines
// between them passed over; false when they are not there in order.
bool HeaderBefore(const std::vector<std::string_view>& lines, std::size_t begin, std::string& header) {
    std::string_view found[3];
    std::size_t i = begin;
    for (int k = 2; k >= 0; --k) {
        do {
            if (i == 0) return false;
            --i;
        } while (lines[i].empty());
        // A line of kHeaderLineBufferSize - 1 bytes or more is refused, so any line kept is at
        // most kHeaderLineBufferSize - 1 bytes together with its LF.
        if (!lines[i].starts_with(kHeaderPrefixes[k]) || lines[i].size() >= kHeaderLineBufferSize - 1) return false;
        found[k] = lines[i];
    }
    // found was filled back to front, so this appends the lines in file order, keyid, owner and
    // email, each ending in LF.
    for (const std::string_view line : found) (header += line) += '\n';
    return true;
}

// The header and key of a found public key file, checked in the order the
// statuses are told in: the header lines, the address, the owner, the key.
KeyImportStatus ReadFoundText(const std::string& fileText, PublicKeyText& found, KeyImport& import) {
    ErrorQueueMark errorMark;
    KeyFileHeader header;
    // The rebuilt text is parsed again as a key file, and a keyid that is not plain text makes the
    // header bad; the first failing check decides the status.
    if (!ReadKeyFileHeader(fileText, header) || CheckPlainText(header.keyid).fault != PlainTextFault::None)
        return KeyImportStatus::BadHeader;
    // The address fields are set before the check, so a BadAddress message can show the address
    // and where it breaks.
    found.address = header.email;
    import.address = header.email;
    import.addressCheck = CheckKeyAddress(found.address);
    if (import.addressCheck.fault != AddressFault::None) return KeyImportStatus::BadAddress;
    import.ownerFault = CheckOwnerName(header.owner);
    if (import.ownerFault != OwnerFault::None) return KeyImportStatus::BadOwner;
    // The key block starts at header.keyStart within the rebuilt text.
    found.key = ReadRsaPublicKeyBlock(std::string_view(fileText).substr(header.keyStart));
    if (!found.key) return KeyImportStatus::NotRsaPublicKey;
    // The keyid and owner move into found only once the key has read, so on an earlier refusal
    // found.owner stays empty.
    found.keyid = std::move(header.keyid);
    found.owner = std::move(header.owner);
    import.bits = KeyBits(found.key.get());
    import.keyFault = CheckRsaPublicKey(found.key.get());
    // TooSmall has its own status so its message can set the key's bits against kSoundKeyBits;
    // every other key fault is KeyRefused.
    if (import.keyFault == RsaKeyFault::TooSmall) return KeyImportStatus::KeyTooSmall;
    if (import.keyFault != RsaKeyFault::None) return KeyImportStatus::KeyRefused;
    import.unusualExponent = !HasUsualExponent(found.key.get());
    // An unusual exponent never refuses the key; it only feeds KeyImportWarning.
    return KeyImportStatus::Imported;
}

// Finds and checks the public key file in text; Imported when found sound.
KeyImportStatus FindPublicKeyText(std::string_view text, PublicKeyText& found, KeyImport& import) {
    // Only the first kMaxKeyImportText bytes are looked at, so a key past that point is not found.
    if (text.size() > kMaxKeyImportText) text = text.substr(0, kMaxKeyImportText);
    const std::vector<std::string_view> lines = UnquotedLines(text);
    // A private key block anywhere refuses the whole text, even one that also holds a sound public
    // block.
    if (std::any_of(lines.begin(), lines.end(), IsPrivateBegin)) return KeyImportStatus::PrivateKey;
    // After unquoting and trimming the begin line must match exactly, and the first such line is
    // the block taken.
    const auto begin = std::find(lines.begin(), lines.end(), kPublicBegin);
    if (begin == lines.end()) {
        // Some other armored block gives NotRsaPublicKey rather than NoPublicKey.
        const bool otherBlock =
            std::any_of(lines.begin(), lines.end(), [](std::string_view l) { return l.starts_with(kBeginLine); });
        return otherBlock ? KeyImportStatus::NotRsaPublicKey : KeyImportStatus::NoPublicKey;
    }
    std::string fileText;
    if (!HeaderBefore(lines, static_cast<std::size_t>(begin - lines.begin()), fileText))
        return KeyImportStatus::BadHeader;
    // The end line is searched for from the begin line on.
    const auto end = std::find(begin, lines.end(), kPublicEnd);
    if (end == lines.end()) return KeyImportStatus::NotRsaPublicKey;
    // A blank line inside the block (a mail program's double spacing) carries nothing.
    for (auto it = begin; it <= end; ++it) {
        if (!it->empty()) (fileText += *it) += '\n';
    }
    // The text checked is the rebuilt one, so quoting, line ends and blank lines in the paste do
    // not reach the parser.
    return ReadFoundText(fileText, found, import);
}

KeyImport CheckedText(std::string_view text, PublicKeyText& found, bool domain) {
    KeyImport import;
    import.status = FindPublicKeyText(text, found, import);
    import.owner = found.owner;
    if (found.key) import.fingerprint = KeyFingerprint(found.key.get());
    // Owner and fingerprint are copied whatever the status, so a key refused as too small still
    // shows its fingerprint. A domain key is refused only after it has passed every other check,
    // and only when domain was not asked for.
    if (import.status == KeyImportStatus::Imported && !domain && IsDomainKeyAddress(found.address))
        import.status = KeyImportStatus::DomainKeyNotAsked;
    return import;
}

// ---------------------------------------------------------------- writing --

// The fingerprint of a public key file in the folder; empty when it cannot
// be read.
std::string PresentFingerprint(const KeyFileEntry& entry) {
    Keychain chain;
    // A fresh chain with no prompt set holds only this file; a file that does not load yields the
    // empty fingerprint, which CheckPresent counts as a different key.
    if (!chain.LoadKeyFile(entry.name, entry.path)) return {};
    return KeyFingerprint(chain.Records().back().key.get());
}

// Writes text beside target and moves it into place: over target when
// replace, else only while target does not exist. 0 or the errno.
int PlaceFile(const std::string& target, const std::string& text, bool replace) {
    // Public key files get mode 0644; NewOnly fails when a file has appeared at target.
    return PlaceFileAtomically(target, text, 0644, replace ? FilePlacing::Replace : FilePlacing::NewOnly);
}

// Decides from the files the folder holds for the address whether to write:
// true to go on, false with the status set when nothing is to be written.
bool CheckPresent(KeyImport& import, const std::vector<KeyFileEntry>& present, bool replace) {
    // allSame starts false for an empty list, so a folder with no file means go on. The first file
    // that matches lends its path to the AlreadyPresent message, and the first that differs or
    // cannot be read fills presentPath and presentFingerprint.
    bool allSame = !present.empty();
    for (const KeyFileEntry& entry : present) {
        const std::string fingerprint = PresentFingerprint(entry);
        if (!fingerprint.empty() && fingerprint == import.fingerprint) {
            if (import.path.empty()) import.path = entry.path;
            continue;
        }
        allSame = false;
        if (import.presentPath.empty()) {
            import.presentPath = entry.path;
            import.presentFingerprint = fingerprint;
        }
    }
    if (allSame) {
        import.status = KeyImportStatus::AlreadyPresent;
        return false;
    }
    import.path.clear();
    // With replace, a mix of same and different files still goes on and is overwritten. Present
    // holding key A with B imported and replace false gives DifferentKeyPresent with presentPath
    // naming A's file.
    if (!present.empty() && !replace) {
        import.status = KeyImportStatus::DifferentKeyPresent;
        return false;
    }
    return true;
}

// The fingerprint of the public half of the private key in the file; empty
// when it was not unlocked. A block that is not encrypted needs no prompt.
std::string OwnFingerprint(const KeyFileEntry& entry, const Keychain::PassphrasePrompt& prompt) {
    {
        // The scope ends the error mark and drops the bytes and key read before the keychain load
        // that may prompt.
        ErrorQueueMark errorMark;
        KeyFileBytes bytes;
        KeyFileHeader header;
        EvpPkeyPtr key;
        if (!ReadKeyFileFor(entry.path, entry.address, bytes, header)) return {};
        // A trial read with the empty passphrase: an unencrypted block yields the key at once,
        // Refused means no usable key, and any other result needs the passphrase.
        const PrivateRead read = ReadRsaPrivateKeyBlock(bytes.View().substr(header.keyStart), std::string(), key);
        if (read == PrivateRead::Key) return KeyFingerprint(key.get());
        // Without a prompt an encrypted own key cannot be compared; the empty result becomes
        // OwnKeyLocked.
        if (read == PrivateRead::Refused || !prompt) return {};
    }
    Keychain chain;
    chain.SetPassphrasePrompt(prompt);
    if (!chain.LoadKeyFile(entry.name, entry.path)) return {};
    return KeyFingerprint(chain.Records().back().key.get());
}

// A key for an address the folder holds a private key for must be that
// key's public half, or "encrypt to myself" would go to someone else: true
// to go on, false with the status set.
bool CheckOwnKey(KeyImport& import, const std::string& keyDir, const KeyImportRequest& request) {
    // Every private file for the address must yield the imported fingerprint, and a folder with
    // none means go on. ownPath keeps naming the file that stayed locked or differed, and is
    // cleared when all match.
    for (const KeyFileEntry& own : KeyFilesFor(keyDir, import.address, true)) {
        const std::string fingerprint = OwnFingerprint(own, request.prompt);
        import.ownPath = own.path;
        if (fingerprint.empty()) {
            import.status = KeyImportStatus::OwnKeyLocked;
            return false;
        }
        if (fingerprint != import.fingerprint) {
            import.ownFingerprint = fingerprint;
            import.status = KeyImportStatus::OwnKeyDiffers;
            return false;
        }
    }
    import.ownPath.clear();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- import --

bool HoldsPublicKeyText(std::string_view text) {
    const std::size_t begin = text.find(kPublicBegin);
    // A quick test with no unquoting and no checks: the begin line occurs in the text, with
    // "email:" somewhere before it. A text that passes can still fail CheckKeyText.
    return begin != std::string_view::npos && text.substr(0, begin).find(kHeaderPrefixes[2]) != std::string_view::npos;
}

KeyImport CheckKeyText(std::string_view text, bool domain) {
    PublicKeyText found;
    // Checks only and writes nothing; RestorePrivateKey calls it with domain true.
    return CheckedText(text, found, domain);
}

KeyImport ImportPublicKey(std::string_view text, const std::string& keyDir, const KeyImportRequest& request) {
    PublicKeyText found;
    KeyImport import = CheckedText(text, found, request.domain);
    import.keyDir = keyDir;
    if (import.status != KeyImportStatus::Imported) return import;
    // Order matters: a text that fails its own checks never touches the folder, and a key that is
    // not the folder's own key for the address is refused before any file is compared, so replace
    // cannot swap out one's own public half.
    if (!CheckOwnKey(import, keyDir, request)) return import;

    const std::vector<KeyFileEntry> present = KeyFilesFor(keyDir, found.address, false);
    // A refusal here leaves path naming nothing; the new file's path is set only once writing goes
    // ahead.
    if (!CheckPresent(import, present, request.replace)) return import;

    import.path = KeyFilePath(keyDir, found.address, false);
    import.error = PlaceFile(import.path, PublicKeyFileText(found.keyid, found.owner, found.address, found.key.get()),
                             !present.empty());
    // Replace is used only when files were present; with none, NewOnly keeps a file created in the
    // meantime, and the import fails as CannotWrite.
    if (import.error != 0) {
        import.status = KeyImportStatus::CannotWrite;
        return import;
    }
    import.status = present.empty() ? KeyImportStatus::Imported : KeyImportStatus::Replaced;
    // Exactly one file for the address stays: others in other letter case
    // would make the folder's load use none of them.
    for (const KeyFileEntry& entry : present) {
        // Only files actually unlinked are listed, a failed unlink is passed over, and the new
        // file, whose path matches, is kept.
        if (entry.path != import.path && ::unlink(entry.path.c_str()) == 0) import.removed.push_back(entry.path);
    }
    return import;
}

std::string KeyImportText(const KeyImport& import) {
    // details is built for every status but used only by the three that describe a key now in the
    // folder.
    const std::string details = std::string(kOwnerLine) + import.owner + "\n" + kFingerprintLine + import.fingerprint +
                                "\n" + kKeyFileLine + import.path;
    switch (import.status) {
        case KeyImportStatus::Imported: return kImportedKey + import.address + "\n" + details;
        case KeyImportStatus::Replaced: {
            std::string text = kReplacedKey + import.address + "\n" + details;
            for (const std::string& path : import.removed) text += std::string("\n") + kRemovedLine + path;
            return text;
        }
        case KeyImportStatus::AlreadyPresent:
            return Printf(kKeyAlreadyPresent, import.address.c_str()) + "\n" + details;
        case KeyImportStatus::NoPublicKey: return kNoPublicKeyText;
        case KeyImportStatus::PrivateKey: return kPrivateKeyRefused;
        case KeyImportStatus::BadHeader: return kBadKeyHeader;
        case KeyImportStatus::NotRsaPublicKey: return kNotRsaPublicKey;
        case KeyImportStatus::KeyTooSmall:
            return Printf(kKeyTooSmall, import.address.c_str(), import.bits, kSoundKeyBits);
        case KeyImportStatus::BadAddress:
            // The address is quoted and followed by the fault text, which names any unprintable
            // byte by its value.
            return kBadKeyAddress + ("\"" + import.address + "\": ") +
                   AddressFaultText(import.address, import.addressCheck);
        case KeyImportStatus::BadOwner: return kBadKeyOwner + std::string(OwnerFaultText(import.ownerFault)) + ".";
        case KeyImportStatus::KeyRefused:
            return Printf(kKeyRefused, import.address.c_str(), RsaKeyFaultText(import.keyFault));
        case KeyImportStatus::DomainKeyNotAsked:
            return Printf(kDomainKeyNotAsked, import.address.c_str()) + "\n" + kDomainKeyMeaning;
        case KeyImportStatus::OwnKeyDiffers:
            return Printf(kOwnKeyDiffers, import.address.c_str()) + "\n" + kOwnFingerprint + import.ownFingerprint +
                   "\n" + kImportedFingerprint + import.fingerprint;
        case KeyImportStatus::OwnKeyLocked: return Printf(kOwnKeyLocked, import.address.c_str()) + import.ownPath;
        case KeyImportStatus::DifferentKeyPresent:
            return Printf(kDifferentKeyPresent, import.address.c_str()) + "\n" + kPresentFingerprint +
                   (import.presentFingerprint.empty() ? std::string(kUnreadableKey) : import.presentFingerprint) +
                   "\n" + kImportedFingerprint + import.fingerprint;
        case KeyImportStatus::CannotWrite:
            return kCannotWriteKeyFile + import.path + ": " + std::strerror(import.error);
    }
    return {};
}

std::string KeyImportWarning(const KeyImport& import) {
    // A warning comes only for a finished import, as Done tells, whose key has an unusual
    // exponent; otherwise the result is empty.
    if (!import.Done() || !import.unusualExponent) return {};
    return Printf(kUnusualExponent, import.address.c_str());
}

// ---------------------------------------------------------------- export --

KeyExport ExportPublicKey(const std::string& keyDir, std::string_view address,
                          const Keychain::PassphrasePrompt& prompt) {
    KeyExport exported;
    exported.address = std::string(address);
    exported.keyDir = keyDir;
    // The public file is tried first and the private one second, so a passphrase is asked for only
    // when no public file loads. Two or more files of either kind end the search with
    // SameAddressInOtherCase and all their paths.
    for (const bool isPrivate : {false, true}) {
        const std::vector<KeyFileEntry> files = KeyFilesFor(keyDir, address, isPrivate);
        if (files.size() > 1) {
            exported.status = KeyExportStatus::SameAddressInOtherCase;
            for (const KeyFileEntry& f : files) exported.files.push_back(f.path);
            return exported;
        }
        if (files.empty()) continue;
        Keychain chain;
        // Only the private pass gets the prompt.
        if (isPrivate) chain.SetPassphrasePrompt(prompt);
        if (!chain.LoadKeyFile(files[0].name, files[0].path)) {
            // A public file that does not load leaves the private one to try.
            if (isPrivate) exported.status = KeyExportStatus::NotUnlocked;
            continue;
        }
        const KeyRecord& record = chain.Records().back();
        exported.text = PublicKeyFileText(record);
        // The address takes the spelling of the loaded record, which may differ in letter case
        // from the one asked for.
        exported.address = record.address;
        exported.owner = record.owner;
        exported.fingerprint = KeyFingerprint(record.key.get());
        exported.fromPrivateKey = isPrivate;
        exported.status = KeyExportStatus::Exported;
        return exported;
    }
    return exported;
}

std::string KeyExportText(const KeyExport& exported) {
    const char* address = exported.address.c_str();
    switch (exported.status) {
        // Exported has nothing to report; every other status names the address, and
        // SameAddressInOtherCase lists the paths joined by ", ".
        case KeyExportStatus::Exported: return {};
        // NoKey adds the key folder searched.
        case KeyExportStatus::NoKey: return Printf(kNoKeyFor, address) + exported.keyDir;
        case KeyExportStatus::SameAddressInOtherCase: {
            std::string text = Printf(kKeyFilesInOtherCase, address);
            for (std::size_t i = 0; i < exported.files.size(); ++i) text += (i ? ", " : "") + exported.files[i];
            return text;
        }
        case KeyExportStatus::NotUnlocked: return Printf(kPrivateKeyNotUnlocked, address);
    }
    return {};
}

}  // namespace kalmo
