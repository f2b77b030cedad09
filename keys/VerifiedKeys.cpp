/*
 * Keeps the verified-key marks, a map from lower-cased address to canonical fingerprint, and moves
 * them to and from a text of one line per mark and a file on disk. Every fingerprint passes
 * through CanonicalFingerprint and every address through LowerAscii before it is stored or
 * compared, so lookups ignore case and separators. Reading is capped and non-blocking and reports
 * a status instead of throwing. Writing goes through PlaceFileAtomically. LoadMarksFor and
 * VerifyAndMark chain these steps for the front ends (read, drop or add marks, write back), and
 * the text functions turn the results into messages.
 */
#include "keys/VerifiedKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "keys/KeyAddress.h"
#include "keys/KeyTexts.h"
#include "platform/AsciiText.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

// Hex digits of the 32-byte SHA-256 fingerprint.
constexpr std::size_t kFingerprintDigits = 64;

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One line of the file: "address fingerprint"; false when it gives nothing.
bool ParseLine(std::string_view line, std::string& address, std::string& fingerprint) {
    // The length limit is applied to the raw line, before any CR is removed.
    if (line.size() > kMaxVerifiedKeysLine) return false;
    if (line.ends_with('\r')) line.remove_suffix(1);  // a file saved by an editor that writes CR LF
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const std::string_view given = line.substr(0, blank);
    if (!IsKeyAddress(given)) return false;
    fingerprint = CanonicalFingerprint(line.substr(blank + 1));
    if (fingerprint.empty()) return false;
    // The address is set only once both parts have passed, so a failed line leaves it untouched.
    address = LowerAscii(given);
    return true;
}

// Reads at most kMaxVerifiedKeysFile + 1 bytes of the open file.
bool ReadCapped(int fd, std::string& text, int& error) {
    // The buffer is one byte over the cap. A file of exactly the cap is read whole, and a larger
    // one shows up as size > cap without being read in full.
    text.resize(kMaxVerifiedKeysFile + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A read interrupted by a signal is retried; a read of 0 bytes ends the loop at end of
        // file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return true;
}

}  // namespace

std::string CanonicalFingerprint(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == ':' || c == '-') continue;
        // Any other character, or a 65th digit, fails at once. Separators may appear anywhere:
        // "0a:1b-2C 3d…" is accepted if it holds 64 digits.
        if (!IsHexDigit(c) || digits.size() == kFingerprintDigits) return {};
        digits += UpperAscii(c);
    }
    // The grouped form, 79 characters, gives its 64 digits; fewer digits give an empty result.
    return digits.size() == kFingerprintDigits ? digits : std::string();
}

FingerprintCheck CheckFingerprint(std::string_view keyFingerprint, std::string_view given) {
    const std::string theirs = CanonicalFingerprint(given);
    // The given text is judged first, so NotAFingerprint wins over Mismatch. A key fingerprint
    // that does not canonicalize then compares as empty and gives Mismatch.
    if (theirs.empty()) return FingerprintCheck::NotAFingerprint;
    return theirs == CanonicalFingerprint(keyFingerprint) ? FingerprintCheck::Match : FingerprintCheck::Mismatch;
}

bool IsVerified(const VerifiedKeys& verified, std::string_view address, std::string_view fingerprint) {
    const auto found = verified.marks.find(LowerAscii(address));
    if (found == verified.marks.end()) return false;
    const std::string canonical = CanonicalFingerprint(fingerprint);
    // A fingerprint that does not canonicalize never counts as verified.
    return !canonical.empty() && canonical == found->second;
}

void MarkVerified(VerifiedKeys& verified, std::string_view address, std::string_view fingerprint) {
    const std::string canonical = CanonicalFingerprint(fingerprint);
    // Bad input leaves the marks unchanged. Otherwise operator[] replaces any earlier mark for the
    // address.
    if (canonical.empty() || !IsKeyAddress(address)) return;
    verified.marks[LowerAscii(address)] = canonical;
}

std::string VerifiedKeysText(const VerifiedKeys& verified) {
    std::string text;
    // std::map iterates in sorted address order, so the text is the same for the same marks and
    // reads back through ParseVerifiedKeys.
    for (const auto& [address, fingerprint] : verified.marks) text += address + ' ' + fingerprint + '\n';
    return text;
}

VerifiedKeys ParseVerifiedKeys(std::string_view text, std::size_t* skipped) {
    VerifiedKeys verified;
    std::set<std::string> contested;  // two lines, two fingerprints: which one was checked is unclear
    std::size_t bad = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole, because find gives npos and substr keeps
        // the rest.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Empty lines are passed over without counting as skipped.
        if (line.empty()) continue;
        std::string address, fingerprint;
        if (!ParseLine(line, address, fingerprint)) {
            ++bad;
            continue;
        }
        // emplace keeps the first fingerprint; repeating the same one is harmless. A different one
        // makes the address contested, and after the loop it is erased altogether. Example: lines
        // "ann A" and "ann B" leave ann unmarked and add 1 to skipped.
        const auto [at, added] = verified.marks.emplace(address, fingerprint);
        if (!added && at->second != fingerprint) contested.insert(address);
    }
    for (const std::string& address : contested) verified.marks.erase(address);
    // Each contested address counts once, however many lines name it.
    if (skipped != nullptr) *skipped = bad + contested.size();
    return verified;
}

std::string VerifiedKeysPath(const HomeDirectories& home) {
    // The file name is appended to seedDir as it is, with no separator added.
    return home.seedDir.empty() ? std::string() : home.seedDir + kVerifiedKeysFileName;
}

MarksFile ReadVerifiedKeys(const std::string& path) {
    MarksFile file;
    // O_NONBLOCK: a pipe put in the file's place must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is no error: the status stays Read with no marks, so a first run starts
        // empty.
        if (errno != ENOENT) {
            file.status = MarksFileStatus::CannotRead;
            file.error = errno;
        }
        return file;
    }
    struct stat st {};
    std::string text;
    // Anything but a regular file is refused. A directory is reported as EISDIR; every other case,
    // a failed fstat included, as EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.status = MarksFileStatus::CannotRead;
        file.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (!ReadCapped(fd, text, file.error)) {
        file.status = MarksFileStatus::CannotRead;
    } else if (text.size() > kMaxVerifiedKeysFile) {
        file.status = MarksFileStatus::TooLarge;
    } else {
        file.verified = ParseVerifiedKeys(text, &file.skipped);
    }
    ::close(fd);
    return file;
}

int WriteVerifiedKeys(const std::string& path, const VerifiedKeys& verified) {
    const std::size_t slash = path.rfind('/');
    // slash > 0, so a bare name or a file directly under "/" asks for no directory to be made. A
    // failure returns that errno.
    if (slash != std::string::npos && slash > 0) {
        if (const int made = MakePrivateDirectories(path.substr(0, slash)); made != 0) return made;
    }
    return PlaceFileAtomically(path, VerifiedKeysText(verified), 0600, FilePlacing::Replace);
}

std::vector<ChangedMark> DropChangedMarks(VerifiedKeys& verified, const std::vector<KnownKey>& keys) {
    std::vector<ChangedMark> dropped;
    for (const KnownKey& key : keys) {
        const std::string current = CanonicalFingerprint(key.fingerprint);
        const auto found = verified.marks.find(LowerAscii(key.address));
        // A key with no known fingerprint (a locked private key) keeps its mark, since it cannot
        // be compared. Addresses without a mark, and unchanged keys, are passed over.
        if (current.empty() || found == verified.marks.end() || found->second == current) continue;
        // Both fingerprints are stored grouped, ready to show.
        dropped.push_back({key.address, GroupedFingerprint(found->second), GroupedFingerprint(current)});
        verified.marks.erase(found);
    }
    return dropped;
}

// ------------------------------------------------ what the front ends do --

FolderMarks LoadMarksFor(const std::string& path, const std::vector<KnownKey>& keys) {
    FolderMarks marks;
    marks.file = ReadVerifiedKeys(path);
    // From an unreadable file nothing is dropped or written, so its marks survive.
    if (marks.file.status != MarksFileStatus::Read) return marks;
    marks.dropped = DropChangedMarks(marks.file.verified, keys);
    // The file is written back only when something was dropped; otherwise writeError stays 0.
    if (!marks.dropped.empty()) marks.writeError = WriteVerifiedKeys(path, marks.file.verified);
    return marks;
}

namespace {

std::string FileProblem(MarksFileStatus status, int error, const std::string& path) {
    // A file too large has no errno, so no strerror is added.
    if (status == MarksFileStatus::TooLarge) return kMarksFileTooLarge + path;
    return kMarksFileUnreadable + path + ": " + std::strerror(error);
}

}  // namespace

std::vector<std::string> FolderMarksWarnings(const FolderMarks& marks, const std::string& path) {
    std::vector<std::string> lines;
    if (marks.file.status != MarksFileStatus::Read)
        lines.push_back(FileProblem(marks.file.status, marks.file.error, path));
    for (const ChangedMark& changed : marks.dropped) {
        // Each dropped mark is one entry of three lines joined by '\n': the notice, then the
        // marked fingerprint, then the current one.
        lines.push_back(kMarkDroppedStart + changed.address + kMarkDroppedEnd + '\n' + kMarkedFingerprint +
                        changed.marked + '\n' + kCurrentFingerprint + changed.current);
    }
    if (marks.writeError != 0) lines.push_back(kMarksFileUnwritable + path + ": " + std::strerror(marks.writeError));
    return lines;
}

VerifyOutcome VerifyAndMark(const std::string& path, const std::string& address, const std::string& keyFingerprint,
                            std::string_view given) {
    VerifyOutcome outcome;
    outcome.check = CheckFingerprint(keyFingerprint, given);
    // Only a match touches the file.
    if (outcome.check != FingerprintCheck::Match) return outcome;
    // A file that could not be read is not written over: its marks would be lost.
    MarksFile file = ReadVerifiedKeys(path);
    outcome.readStatus = file.status;
    outcome.error = file.error;
    if (file.status != MarksFileStatus::Read) return outcome;
    // The new mark replaces any earlier one for the address. A write that returns 0 makes Marked()
    // true.
    MarkVerified(file.verified, address, keyFingerprint);
    outcome.error = WriteVerifiedKeys(path, file.verified);
    return outcome;
}

std::string VerifyFailureText(const VerifyOutcome& outcome, const std::string& path) {
    // Empty both for a non-match and for a mark that was written.
    if (outcome.check != FingerprintCheck::Match || outcome.Marked()) return {};
    if (outcome.readStatus != MarksFileStatus::Read) return FileProblem(outcome.readStatus, outcome.error, path);
    // The read succeeded here, so error holds the errno of the write.
    return kMarksFileUnwritable + path + ": " + std::strerror(outcome.error);
}

}  // namespace kalmo
