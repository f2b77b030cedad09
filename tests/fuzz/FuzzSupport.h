// What the fuzz entries share: the check that ends the run on a broken
// promise, a cursor over the control bytes at the front of an input, an
// in-memory file for readers that insist on a path, and the fuzz keychain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalmo {
class Keychain;
class CIsaac;
}  // namespace kalmo

namespace kalmo::fuzz {

// Prints what broke and aborts, which libFuzzer records as a crash with the
// input that caused it.
[[noreturn]] void FuzzFail(const char* what);

inline void FuzzCheck(bool ok, const char* what) {
    if (!ok) FuzzFail(what);
}

// Takes control bytes from the front of an input; reads past the end give 0.
class InputCursor {
public:
    InputCursor(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint16_t Word() {
        const std::uint16_t lo = Byte();
        return static_cast<std::uint16_t>(lo | (Byte() << 8));
    }
    // Everything not yet taken.
    std::string_view Rest() const { return {reinterpret_cast<const char*>(data) + at, size - at}; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// A file that lives in memory (memfd, else a file in /dev/shm or /tmp) with a
// path that opens it from its first byte. Rewritten for every input, so a run
// touches no disk.
class MemFile {
public:
    MemFile();
    ~MemFile();
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Replaces the contents; aborts the run when the file cannot be written.
    void Store(std::string_view bytes);
    const std::string& Path() const { return path; }

private:
    int fd = -1;
    std::string path;
    bool unlinkAtEnd = false;
};

// Loaded once per process: the unencrypted private keys of carol@example.net
// (the key every generated corpus message is encrypted to), of the
// @example.com domain, and the 512-bit tiny@example.com.
Keychain& FuzzKeychain();

// A generator for the commands to hold; decrypting draws nothing from it.
CIsaac& FuzzGenerator();

// The committed test key files.
std::string FuzzKeyDir();

}  // namespace kalmo::fuzz
