// Where a command reads its text: a named file or standard input, read in
// pieces with read(2), and once more from its start when the command needs
// two passes (a signature covers the text's digest, which must be known
// before the text is written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace kalmo::cli {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // path empty or "-": standard input. False when the file cannot be opened
    // or is a directory, or when standard input was closed when the program
    // started (platform/Process.h).
    [[nodiscard]] bool Open(const std::string& path);

    // Up to size bytes into buf; got 0 at the end. False on a read error.
    [[nodiscard]] bool Read(char* buf, std::size_t size, std::size_t& got);

    // Makes the input readable a second time (Rewind): a file that can seek
    // needs nothing; a pipe or a terminal is copied, as it is read, into a
    // temporary file of the user's alone that has no name (or loses it at
    // once), in $TMPDIR or /tmp. False, with Error(), when that file cannot
    // be made. Call before the first Read.
    [[nodiscard]] bool KeepForSecondRead();

    // Starts again from where the first Read started. False, with Error(),
    // when that is not possible (KeepForSecondRead was not called on a pipe,
    // or the seek failed).
    [[nodiscard]] bool Rewind();

    // The bytes left to read when the input is a regular file, else 0 (a
    // pipe or a terminal, whose length is not known in advance).
    std::uint64_t KnownSize() const;

    // The errno of the last Open or Read that failed; 0 when none did.
    int Error() const { return error; }

private:
    int fd = -1;
    bool own = false;
    int error = 0;
    off_t start = -1;  // where reading starts in a file that seeks, else -1
    int spool = -1;    // the copy of a pipe's text, once kept
    bool fromSpool = false;
};

}  // namespace kalmo::cli
