// Where a command writes its result: standard output, or a file that only
// takes the new bytes once the command has succeeded.
//
// A file name is written through a temporary file in the same directory
// (".NAME.kalmo-XXXXXX"), renamed over NAME by Commit. Until then NAME keeps
// what it held, and Discard, the destructor or a terminating signal (INT,
// TERM, HUP) remove the temporary file, so a failed or interrupted decrypt
// leaves no part of a plaintext behind. A symbolic link is followed: its
// target is replaced, the link stays. A name that is not a regular file (a
// terminal, /dev/null, a pipe) is written directly, as it cannot be replaced.
//
// On standard output, bytes once written stay written: a failure after them
// can only be reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalmo::cli {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // path empty or "-": standard output. False when the file cannot be made.
    [[nodiscard]] bool Open(const std::string& path);

    // False when the bytes could not be written (disk full, closed pipe).
    [[nodiscard]] bool Write(std::string_view bytes);

    // Makes the written bytes the file's content. False (and the temporary
    // file removed, the file as it was) when that fails.
    [[nodiscard]] bool Commit();

    // Drops what was written to a file; the file keeps what it held.
    void Discard();

    bool IsStandard() const { return fd == 1; }

private:
    int fd = -1;
    std::string target;     // the file Commit replaces; empty when written directly
    std::string temporary;  // the file being written; empty when none
    int slot = -1;          // the signal handler's record of temporary
    // Bytes written so far, and how many of them were sent on to the disk.
    static constexpr std::uint64_t kWriteBehind = std::uint64_t{8} << 20;
    std::uint64_t written = 0;
    std::uint64_t startedToDisk = 0;
};

}  // namespace kalmo::cli
