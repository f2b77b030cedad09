// Small stand-ins for what the desktop platform gives the core: a millisecond
// tick counter, the program's own directory, locking memory against paging,
// writing a whole text to a descriptor, and putting a whole file in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalmo {

// Milliseconds from a monotonic clock, wrapping at 2^32 like a tick counter.
std::uint32_t GetTickCount() noexcept;

// The directory of the running executable (from /proc/self/exe), ending in
// "/". Empty when it cannot be found.
std::string ExecutableDirectory();

// Locks [p, p+n) into RAM so that it is never written to swap. A refusal
// (RLIMIT_MEMLOCK, no privilege) is no failure: the result only says whether
// the lock took. UnlockMemory undoes a lock that took.
bool LockMemory(const void* p, std::size_t n) noexcept;
void UnlockMemory(const void* p, std::size_t n) noexcept;

// Overwrites [p, p+n) with zeros in a way the compiler may not drop.
void SecureWipe(void* p, std::size_t n) noexcept;

// Overwrites the string's bytes, then empties it.
void SecureWipe(std::string& s) noexcept;

// Writes all of bytes to fd, going on after short writes and EINTR. False
// with the errno in error when that fails (EIO for a write that takes nothing).
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes, int& error) noexcept;

// How PlaceFileAtomically puts the new file at its target.
enum class FilePlacing {
    Replace,  // over whatever is there; a symbolic link there is replaced, never followed
    NewOnly,  // only while nothing is there (EEXIST otherwise), even if a file appears meanwhile
};

// Writes bytes to a new file beside target (a hidden name in its directory)
// with the given mode, whatever the umask, flushes it to the disk and moves
// it to target as placing says: readers see the old file or the new one
// whole, never a part. 0, or the errno of the step that failed; nothing of
// the new file is left behind then.
[[nodiscard]] int PlaceFileAtomically(const std::string& target, std::string_view bytes, unsigned mode,
                                      FilePlacing placing) noexcept;

}  // namespace kalmo
