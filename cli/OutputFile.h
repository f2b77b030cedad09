// Where a command writes its result: standard output, or a file that only
// takes the new bytes once the command has succeeded.
//
// A file name is written through a temporary file in the same directory,
// readable and writable by its owner only (0600) until Commit puts it in
// place; only then does it get its final permissions (those of the file it
// replaces, or those any new file would get). The temporary file is unnamed
// (O_TMPFILE) where the file system allows it: nothing of it is ever seen in
// the directory, and a run killed even by SIGKILL leaves nothing behind, as
// the file goes with the process's last descriptor of it. Elsewhere it is
// ".NAME.kalmo-XXXXXX"; Discard, the destructor and every terminating
// signal that can be caught (INT, TERM, HUP, QUIT, PIPE, XFSZ, ABRT, ...)
// remove it, and after SIGKILL it stays, still 0600, unreadable to others.
// Until Commit, NAME keeps what it held, so a failed or interrupted decrypt
// leaves no part of a plaintext behind.
//
// A symbolic link is followed: its target is replaced, the link stays. A
// name that is not a regular file (a terminal, /dev/null, a pipe) is written
// directly, as it cannot be replaced. On standard output, bytes once written
// stay written: a failure after them can only be reported. A standard output
// that was closed when the program started (platform/Process.h) is refused.
//
// The temporary file never takes a standard descriptor (0, 1, 2), so it can
// never be mistaken for standard output. Used from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"  // WriteAll, for the writers of standard output and error

namespace kalmo::cli {

class OutputFile {
public:
    // unnamedTemporary false: always a named temporary file (for tests of
    // the file systems that have no O_TMPFILE).
    explicit OutputFile(bool unnamedTemporary = true) : unnamedAllowed(unnamedTemporary) {}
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
    // Whether the bytes go to a terminal.
    bool IsTerminal() const;

    // The errno of the step that failed last; 0 when none did.
    int Error() const { return error; }

private:
    [[nodiscard]] bool OpenTemporary(const std::string& dir, const std::string& name);
    [[nodiscard]] bool NameTemporary();
    void RemoveTemporary();

    bool unnamedAllowed;
    int fd = -1;
    int error = 0;
    std::string target;     // the file Commit replaces; empty when written directly
    std::string temporary;  // the temporary file's name; empty while unnamed or when none
    bool unnamed = false;   // fd is an O_TMPFILE file with no name yet
    unsigned finalMode = 0;
    int slot = -1;  // the signal handler's record of temporary
    // Bytes written so far, and how many of them were sent on to the disk.
    static constexpr std::uint64_t kWriteBehind = std::uint64_t{8} << 20;
    std::uint64_t written = 0;
    std::uint64_t startedToDisk = 0;
};

}  // namespace kalmo::cli
