// Where a command reads its text: a named file or standard input, read in
// pieces with read(2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

    // The bytes left to read when the input is a regular file, else 0 (a
    // pipe or a terminal, whose length is not known in advance).
    std::uint64_t KnownSize() const;

    // The errno of the last Open or Read that failed; 0 when none did.
    int Error() const { return error; }

private:
    int fd = -1;
    bool own = false;
    int error = 0;
};

}  // namespace kalmo::cli
