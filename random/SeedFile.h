// The seed file: 256 lines, line i the decimal ("%u") of word i followed by
// CR LF, nothing else. The generator reads it at start and rewrites it at the
// end of a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalmo {

class SeedFile {
public:
    static constexpr std::size_t kWords = 256;
    // A line is read into this many bytes, so at most 259 characters at a
    // time; the rest of a longer line is read as the next line.
    static constexpr std::size_t kLineBuffer = 260;

    // The executable's directory + "zuviruriv.rnd"; empty when the directory
    // cannot be found.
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

    // Writes all 256 words. The bytes go to a new file (mode 0600) beside
    // path that is synced and then renamed over path, so a crash leaves
    // either the old file or the whole new one. False when path is empty or
    // anything fails; the old file is then untouched and no temporary stays.
    [[nodiscard]] static bool Write(const std::string& path, const std::uint32_t (&words)[kWords]);
};

}  // namespace kalmo
