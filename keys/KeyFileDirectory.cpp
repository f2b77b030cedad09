/*
 * Finds a folder's key files and loads them into a Keychain, with a warning for each file it
 * passes over. ListKeyFiles lists regular files by extension, and NamedKeyFiles keeps those whose
 * names parse as key file names. ScanKeyFolder then drops addresses a message cannot carry and
 * addresses given in two letter cases, and opens each remaining file once. LoadKeyDirectory loads
 * the whole scan, and LoadNewKeyFile loads one file in place of the key held for its address.
 * Warnings gather in KeyFolderWarning records that KeyFolderWarningText turns into sentences, and
 * allocation failures are caught so that what was loaded stays.
 */
#include "keys/KeyFileDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "keys/KeyAddress.h"
#include "keys/Keychain.h"
#include "keys/PublicKey.h"
#include "platform/AsciiText.h"

namespace kalmo {

namespace fs = std::filesystem;

// Paths of the regular files in dir (the current folder when dir is empty) whose names end in the
// private or public extension in any letter case, sorted by bare file name. Empty when the folder
// cannot be read or an exception is thrown; an error partway through ends the listing with what
// was found so far.
std::vector<std::string> ListKeyFiles(const std::string& dir, bool privateKeys) {
    const std::string_view extension = privateKeys ? kPrivateKeyFileExtension : kPublicKeyFileExtension;
    std::vector<std::pair<std::string, std::string>> found;  // bare name, full path
    try {
        std::error_code ec;
        fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
        // Iterate by hand: the ++ operator throws, increment(ec) does not.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& path = it->path();
            std::string name = path.filename().string();
            if (!EndsWithAsciiNoCase(name, extension)) continue;
            std::error_code typeError;
            // Follows links; a pipe named like a key file would block the reader forever.
            if (!fs::is_regular_file(it->status(typeError)) || typeError) continue;
            found.emplace_back(std::move(name), path.string());
        }
    } catch (...) {
        return {};
    }
    // Sorting the pairs orders by bare name, so the listing order, and with it which file of a
    // case clash is named first, does not depend on the directory's own order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& entry : found) paths.push_back(std::move(entry.second));
    return paths;
}

namespace {

// Opens the file once before the keychain does, for what the keychain would
// pass over in silence: a file that cannot be opened, and a private key that
// is not its owner's alone. False when it cannot be opened.
bool InspectKeyFile(const std::string& path, bool isPrivate, std::vector<KeyFolderWarning>& warnings) {
    // O_NONBLOCK: a pipe put in the file's place since the listing must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // The errno is kept with the warning so that KeyFolderWarningText can give its strerror text.
    if (fd < 0) {
        warnings.push_back({KeyFolderWarning::Kind::CannotRead, path, errno});
        return false;
    }
    struct stat st {};
    // Only group or other read bits count: a mode of 0640 warns and 0600 does not. A failed fstat
    // gives no warning, and the file still counts as opened.
    if (isPrivate && ::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        warnings.push_back({KeyFolderWarning::Kind::PrivateKeyReadableByOthers, path});
    ::close(fd);
    return true;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

// The files of one kind in dir whose names follow the rule, in listing order.
std::vector<KeyFileEntry> NamedKeyFiles(const std::string& dir, bool isPrivate) {
    std::vector<KeyFileEntry> entries;
    for (std::string& path : ListKeyFiles(dir, isPrivate)) {
        KeyFileEntry entry;
        entry.name = fs::path(path).filename().string();
        if (!Keychain::ParseKeyFileName(entry.name, entry.address, entry.isPrivate)) continue;
        entry.path = std::move(path);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Drops the files whose address another file of the list gives in other
// letter case, each pair named once from the first file of its address.
void DropCaseClashes(std::vector<KeyFileEntry>& entries, std::vector<KeyFolderWarning>& warnings) {
    std::map<std::string, std::vector<std::size_t>> byAddress;
    // Grouping by lower-case address makes "Ann@x" and "ann@x" one key; indexes are pushed in
    // listing order, so indexes[0] is the first file listed for the address.
    for (std::size_t i = 0; i < entries.size(); ++i) byAddress[LowerAscii(entries[i].address)].push_back(i);
    std::vector<bool> clashing(entries.size(), false);
    for (const auto& [lower, indexes] : byAddress) {
        if (indexes.size() < 2) continue;
        // For n files of one address there are n-1 warnings, each pairing the first file with one
        // other: three files give two warnings, and all three are dropped.
        for (std::size_t k = 1; k < indexes.size(); ++k) {
            KeyFolderWarning warning{KeyFolderWarning::Kind::SameAddressInOtherCase, entries[indexes[0]].path};
            warning.otherPath = entries[indexes[k]].path;
            warnings.push_back(std::move(warning));
        }
        for (const std::size_t i : indexes) clashing[i] = true;
    }
    std::size_t i = 0;
    // The counter i walks clashing in step with entries, one predicate call for each entry.
    std::erase_if(entries, [&](const KeyFileEntry&) { return clashing[i++]; });
}

// Loads one checked file; a private key that is not read stays locked when
// privateFiles says so.
bool LoadOne(Keychain& keychain, const KeyFileEntry& entry, std::vector<std::string>& addresses, KeyFolderLoad& result,
             PrivateKeyFiles privateFiles) {
    // A failed load of a private file under UnlockElseKeepLocked is still recorded as a locked
    // file, so it can be unlocked later; it is not counted in result.loaded.
    if (!keychain.LoadKeyFile(entry.name, entry.path)) {
        if (entry.isPrivate && privateFiles == PrivateKeyFiles::UnlockElseKeepLocked)
            (void)keychain.AddLockedKeyFile(entry.name, entry.path);
        return false;
    }
    addresses.push_back(entry.address);
    ++result.loaded;
    // Records().back() is taken as the record LoadKeyFile has just added.
    NoteKeyFindings(keychain.Records().back().key.get(), entry.path, result.warnings);
    return true;
}

// The address of the file at path, as its name gives it.
std::string AddressOfFile(const std::string& path) {
    std::string address;
    bool isPrivate = false;
    return Keychain::ParseKeyFileName(path, address, isPrivate) ? address : std::string();
}

}  // namespace

std::string ShellWord(const std::string& path) {
    std::string word = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s', which a
    // POSIX shell reads back as the one word it's.
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

void NoteKeyFindings(const EVP_PKEY* key, const std::string& path, std::vector<KeyFolderWarning>& warnings) {
    KeyFolderWarning warning{KeyFolderWarning::Kind::UnfitKey, path};
    warning.keyFault = CheckRsaPublicKey(key, RsaCheckAt::Load);
    // A key that fails CheckRsaPublicKey gets only the UnfitKey warning. A key that passes may get
    // both WeakKey (with its bit count) and UnusualExponent.
    if (warning.keyFault != RsaKeyFault::None) {
        warnings.push_back(std::move(warning));
        return;
    }
    if (JudgeKey(key) != KeyFitness::Sound) {
        warning.kind = KeyFolderWarning::Kind::WeakKey;
        warning.bits = KeyBits(key);
        warnings.push_back(std::move(warning));
    }
    if (!HasUsualExponent(key)) warnings.push_back({KeyFolderWarning::Kind::UnusualExponent, path});
}

std::string KeyFolderWarningText(const KeyFolderWarning& warning) {
    switch (warning.kind) {
        case KeyFolderWarning::Kind::PrivateKeyReadableByOthers:
            return "other users can read the private key file " + warning.path +
                   "; make it yours alone with: chmod 600 " + ShellWord(warning.path);
        case KeyFolderWarning::Kind::CannotRead:
            return "cannot read the key file " + warning.path + ": " + std::strerror(warning.error);
        case KeyFolderWarning::Kind::SameAddressInOtherCase:
            return "the key files " + warning.path + " and " + warning.otherPath +
                   " are for one address in different letter case, so neither is used; remove the wrong one";
        case KeyFolderWarning::Kind::AddressNotCarried: {
            // The address is taken from the file name again, so the text can name the character
            // CheckKeyAddress refuses.
            const std::string address = AddressOfFile(warning.path);
            return "the key file " + warning.path +
                   " is not used: its address holds a character a message cannot name it with: " +
                   AddressFaultText(address, CheckKeyAddress(address));
        }
        case KeyFolderWarning::Kind::UnfitKey:
            return "the key file " + warning.path + " holds a key that cannot carry a message: the key " +
                   RsaKeyFaultText(warning.keyFault);
        case KeyFolderWarning::Kind::UnusualExponent:
            return "the key file " + warning.path +
                   " holds a key with an unusual public exponent (not 65537); ask its owner whether it is the key "
                   "they made";
        case KeyFolderWarning::Kind::WeakKey:
            return "the key file " + warning.path + " holds a key of only " + std::to_string(warning.bits) +
                   " bits; keys under " + std::to_string(kSoundKeyBits) +
                   " bits can be broken, so it should be replaced by a new one";
    }
    // Reached only with a kind value outside the cases above; the path alone is given.
    return warning.path;
}

std::vector<KeyFileEntry> ScanKeyFolder(const std::string& dir, bool includePrivate,
                                        std::vector<KeyFolderWarning>& warnings) {
    std::vector<KeyFileEntry> all;
    // Private files are scanned before public ones, so they come first in the result. Case clashes
    // are looked for within one kind only, so a private "a@x" and a public "A@x" are both kept.
    for (const bool isPrivate : {true, false}) {
        if (isPrivate && !includePrivate) continue;
        std::vector<KeyFileEntry> entries = NamedKeyFiles(dir, isPrivate);
        std::erase_if(entries, [&](const KeyFileEntry& e) {
            if (IsKeyAddress(e.address)) return false;
            warnings.push_back({KeyFolderWarning::Kind::AddressNotCarried, e.path});
            return true;
        });
        DropCaseClashes(entries, warnings);
        for (KeyFileEntry& e : entries) {
            // Files that cannot be opened now are left out, and their CannotRead warning is
            // already recorded.
            if (InspectKeyFile(e.path, e.isPrivate, warnings)) all.push_back(std::move(e));
        }
    }
    return all;
}

// Every file of the kind for address in any letter case, without the address check or the
// case-clash dropping of ScanKeyFolder, so the caller sees every file that clashes.
std::vector<KeyFileEntry> KeyFilesFor(const std::string& dir, std::string_view address, bool isPrivate) {
    std::vector<KeyFileEntry> entries = NamedKeyFiles(dir, isPrivate);
    std::erase_if(entries, [&](const KeyFileEntry& e) { return !EqualsAsciiNoCase(e.address, address); });
    return entries;
}

KeyFolderLoad LoadKeyDirectory(Keychain& keychain, const std::string& dir, std::vector<std::string>& privateAddresses,
                               std::vector<std::string>& publicAddresses, PrivateKeyFiles privateFiles) {
    KeyFolderLoad result;
    try {
        // Under Skip, private files are not even listed, so they produce no warnings either.
        const bool includePrivate = privateFiles != PrivateKeyFiles::Skip;
        for (const KeyFileEntry& entry : ScanKeyFolder(dir, includePrivate, result.warnings)) {
            try {
                // Under WhenNamed, a private key is only recorded as locked, and its address is
                // not added to privateAddresses.
                if (entry.isPrivate && privateFiles == PrivateKeyFiles::WhenNamed) {
                    (void)keychain.AddLockedKeyFile(entry.name, entry.path);
                    continue;
                }
                (void)LoadOne(keychain, entry, entry.isPrivate ? privateAddresses : publicAddresses, result,
                              privateFiles);
            } catch (...) {
                // Out of memory while handling one file: go on with the next.
            }
        }
    } catch (...) {
        // Out of memory while listing: what was loaded stays.
    }
    return result;
}

// Loads the single file at path, as ScanKeyFolder would have checked it, in place of any key of
// the same kind already held for its address. A name that does not parse gives an empty result
// with no warning. Unlike ScanKeyFolder, it does not look for another file of the address in other
// letter case.
KeyFolderLoad LoadNewKeyFile(Keychain& keychain, const std::string& path, std::vector<std::string>& privateAddresses,
                             std::vector<std::string>& publicAddresses, PrivateKeyFiles privateFiles) {
    KeyFolderLoad result;
    try {
        KeyFileEntry entry;
        entry.path = path;
        entry.name = fs::path(path).filename().string();
        if (!Keychain::ParseKeyFileName(entry.name, entry.address, entry.isPrivate)) return result;
        if (!IsKeyAddress(entry.address)) {
            result.warnings.push_back({KeyFolderWarning::Kind::AddressNotCarried, path});
            return result;
        }
        if (!InspectKeyFile(path, entry.isPrivate, result.warnings)) return result;
        std::vector<std::string>& addresses = entry.isPrivate ? privateAddresses : publicAddresses;
        // The old key and its address are dropped before the new file is loaded, so a file that
        // then fails to load leaves the address with no loaded key of that kind, or only a locked
        // one.
        keychain.Forget(entry.address, entry.isPrivate);
        std::erase_if(addresses, [&](const std::string& a) { return EqualsAsciiNoCase(a, entry.address); });
        (void)LoadOne(keychain, entry, addresses, result, privateFiles);
    } catch (...) {
        // Out of memory: the keychain holds what it held, less the old key.
    }
    return result;
}

}  // namespace kalmo
