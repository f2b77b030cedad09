// The seed file: 256 lines, line i the decimal ("%u") of word i followed by
// CR LF, nothing else. The generator reads it at start and rewrites it after
// every encryption and at the end of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Home.h"

namespace kalmo {

// How a save of the seed file ended. Skipped: there was nothing to write or
// nowhere to write it (a generator never seeded, no path); no one need be
// told. Failed: the file could not be written; error is the errno of the
// step that failed, or 0 when the failure was alerted already.
struct SeedSave {
    enum class Outcome { Written, Skipped, Failed };
    Outcome outcome = Outcome::Failed;
    int error = 0;

    explicit operator bool() const noexcept { return outcome == Outcome::Written; }
    bool Failed() const noexcept { return outcome == Outcome::Failed; }
    // The system's words for error ("Permission denied"); empty for 0.
    std::string Reason() const;
};

class SeedFile {
public:
    static constexpr std::size_t kWords = 256;
    // A line is read into this many bytes, so at most 259 characters at a
    // time; the rest of a longer line is read as the next line.
    static constexpr std::size_t kLineBuffer = 260;

    // The seed file of the home rule (platform/Home.h: KALMO_HOME, a
    // portable copy's directory, or the user's XDG state directory); empty
    // when none can be found. Found once per process, on the first call: a
    // session generator per message must not search directories.
    static std::string DefaultPath();

    // Reads word i from line i into words, for at most 256 lines, stopping at
    // the end of the file or at a line that begins with a zero byte. Returns
    // the number of words stored; 0 when path is empty or cannot be opened.
    // Words past the count are left as they were.
    static std::size_t Read(const std::string& path, std::uint32_t (&words)[kWords]);

    // What "%u" makes of a line: leading white space skipped, an optional
    // sign, then decimal digits up to the first non-digit, taken modulo 2^32
    // (a minus sign negates). No digits give 0.
    static std::uint32_t ParseWord(const char* line) noexcept;

    // Writes all 256 words. The bytes go to a new file (mode 0600, a name of
    // its own beside path) that is then renamed over path, so a reader, or a
    // writer in another process at the same moment, only ever meets a whole
    // file: the old one or one of the new ones. Skipped for an empty path;
    // Failed with the errno when a step fails, the old file then untouched
    // and no temporary left behind.
    [[nodiscard]] static SeedSave Write(const std::string& path, const std::uint32_t (&words)[kWords]);
};

}  // namespace kalmo
