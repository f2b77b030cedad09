// A text that must neither reach swap nor outlive its use: a passphrase
// being read. Its bytes live in whole pages of their own, locked into RAM
// where the system allows it (LockMemory), and are wiped when the text is
// cleared and before the pages are given back. The capacity is fixed when
// the text is made, so the bytes never move and no stale copy stays behind:
// Append refuses what does not fit.
//
// Owned by one thread at a time; nothing here throws but the constructor
// (std::bad_alloc when no pages can be had).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalmo {

class SecretText {
public:
    explicit SecretText(std::size_t capacity);
    ~SecretText();
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // False, and nothing added, when the bytes do not fit.
    [[nodiscard]] bool Append(std::string_view bytes) noexcept;
    void PopBack() noexcept;
    // Wipes the bytes; the capacity stays.
    void Clear() noexcept;

    std::string_view View() const noexcept { return {buffer, size}; }
    std::size_t Size() const noexcept { return size; }
    std::size_t Capacity() const noexcept { return capacity; }
    bool Empty() const noexcept { return size == 0; }
    // Whether the system took the lock (RLIMIT_MEMLOCK may refuse it).
    bool Locked() const noexcept { return locked; }

private:
    char* buffer = nullptr;
    std::size_t pages = 0;  // bytes allocated: capacity rounded up to whole pages
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool locked = false;
};

// A std::string copy of text for an interface that takes one (the keychain's
// passphrase prompt), its heap block reserved at `capacity` so that it never
// moves, and locked. Those pages stay locked after the string is freed, as
// other heap blocks may share them; the allocator hands the same block back
// for the next copy, so they are a few pages in all.
std::string LockedCopy(std::string_view text, std::size_t capacity);

}  // namespace kalmo
