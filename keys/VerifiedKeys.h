// Which keys the user has verified: checked their fingerprint against one
// given over another channel (read out on the phone, shown in person). Both
// front ends ask here; the window's key lists and `kalmo keys --long` show
// the mark, `kalmo verify` and the window's check set it.
//
// The marks live in one small file in the state directory, one line per
// address: the address, a blank and the fingerprint as 64 hex digits. A
// mark holds for the key of that fingerprint only: a key for the address
// whose fingerprint differs is not verified, and DropChangedMarks takes such
// a mark away for good, with a warning that names both fingerprints.
//
// The file is outside input: anyone who can write the state directory can
// put anything in it. Reading it takes nothing from a line it cannot read
// whole (too long, a NUL or other control byte, an address of no key, a
// fingerprint that is not 64 hex digits) and nothing at all for an address
// that two lines mark with different fingerprints; a file over
// kMaxVerifiedKeysFile is not read. It is written whole or not at all, mode
// 0600, a symbolic link in its place replaced rather than followed.
// Nothing throws but by allocation; used from one thread at a time.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "keys/PublicKey.h"
#include "platform/Home.h"

namespace kalmo {

inline constexpr const char* kVerifiedKeysFileName = "verified-keys";
// Thousands of marks fit in this; a larger file is no file of ours.
inline constexpr std::size_t kMaxVerifiedKeysFile = std::size_t{256} << 10;
// An address of the longest a key file allows, a blank and 64 digits.
inline constexpr std::size_t kMaxVerifiedKeysLine = 400;

// The fingerprint as 64 upper-case hex digits, the blanks, tabs, colons and
// hyphens people write between groups left out; empty when the text holds
// anything else or another number of digits.
std::string CanonicalFingerprint(std::string_view text);

enum class FingerprintCheck {
    Match,
    Mismatch,
    NotAFingerprint,  // the given text is no fingerprint (CanonicalFingerprint is empty)
};

// The key's fingerprint (as KeyFingerprint writes it) against the one the
// user was given, spaces, case and separators ignored.
FingerprintCheck CheckFingerprint(std::string_view keyFingerprint, std::string_view given);

struct VerifiedKeys {
    // The address in lower case, to the canonical fingerprint.
    std::map<std::string, std::string> marks;
};

// The key of address with this fingerprint has been verified.
bool IsVerified(const VerifiedKeys& verified, std::string_view address, std::string_view fingerprint);

// Marks the key verified, in place of any other mark for the address.
void MarkVerified(VerifiedKeys& verified, std::string_view address, std::string_view fingerprint);

// The file's text, and its reading; skipped counts the lines that gave nothing.
std::string VerifiedKeysText(const VerifiedKeys& verified);
VerifiedKeys ParseVerifiedKeys(std::string_view text, std::size_t* skipped = nullptr);

// The marks file of the state directory; empty when there is none.
std::string VerifiedKeysPath(const HomeDirectories& home);

enum class MarksFileStatus {
    Read,        // read, or not there yet (no marks)
    TooLarge,    // over kMaxVerifiedKeysFile: not read
    CannotRead,  // error holds the errno
};

struct MarksFile {
    MarksFileStatus status = MarksFileStatus::Read;
    int error = 0;
    std::size_t skipped = 0;  // lines that gave nothing
    VerifiedKeys verified;
};

// Reads the marks file at path (a missing file holds no marks).
MarksFile ReadVerifiedKeys(const std::string& path);

// Writes the marks to path (its directory made 0700 when missing). 0 or the
// errno.
[[nodiscard]] int WriteVerifiedKeys(const std::string& path, const VerifiedKeys& verified);

// A key of the folder, as far as its fingerprint is known.
struct KnownKey {
    std::string address;
    std::string fingerprint;  // empty: not known (a locked private key)
};

// A mark taken away because the key for its address now has another
// fingerprint.
struct ChangedMark {
    std::string address;
    std::string marked;   // the fingerprint that was verified
    std::string current;  // the key's fingerprint now
};

// Takes away every mark whose address has a key among keys with another
// fingerprint; the marks taken away.
std::vector<ChangedMark> DropChangedMarks(VerifiedKeys& verified, const std::vector<KnownKey>& keys);

// ------------------------------------------------ what the front ends do --

// The marks for a folder's keys: read from path, those whose key changed
// taken away and the file written again without them.
struct FolderMarks {
    MarksFile file;
    std::vector<ChangedMark> dropped;
    int writeError = 0;  // the file could not be written again (errno)
};
FolderMarks LoadMarksFor(const std::string& path, const std::vector<KnownKey>& keys);

// What the user should hear of a load, one line each without a "warning"
// prefix: a file that was not read, each mark taken away (both
// fingerprints), a file that could not be written again.
std::vector<std::string> FolderMarksWarnings(const FolderMarks& marks, const std::string& path);

// The check of a fingerprint the user was given against the key's, and on
// a match the mark written.
struct VerifyOutcome {
    FingerprintCheck check = FingerprintCheck::NotAFingerprint;
    MarksFileStatus readStatus = MarksFileStatus::Read;  // not Read: the file is left alone, nothing marked
    int error = 0;                                       // the errno of the read or the write
    bool Marked() const {
        return check == FingerprintCheck::Match && readStatus == MarksFileStatus::Read && error == 0;
    }
};
VerifyOutcome VerifyAndMark(const std::string& path, const std::string& address, const std::string& keyFingerprint,
                            std::string_view given);

// Why a match was not marked, for the user; empty when it was (or there
// was no match).
std::string VerifyFailureText(const VerifyOutcome& outcome, const std::string& path);

}  // namespace kalmo
