/*
 * Implements SecretText on a page-aligned block that is locked where the system allows and wiped
 * before release, and builds LockedCopy strings.
 */
#include "platform/SecretText.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Platform.h"

namespace kalmo {

SecretText::SecretText(std::size_t capacity) : capacity(capacity) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, a capacity of 4096 gives 8192, since the added page always rounds up
    // past the capacity.
    pages = (capacity + page) / page * page;  // at least one page, even for capacity 0
    buffer = static_cast<char*>(std::aligned_alloc(page, pages));
    if (buffer == nullptr) throw std::bad_alloc();
    locked = LockMemory(buffer, pages);
}

SecretText::~SecretText() {
    SecureWipe(buffer, pages);
    if (locked) UnlockMemory(buffer, pages);
    std::free(buffer);
}

bool SecretText::Append(std::string_view bytes) noexcept {
    // size never exceeds capacity, so the subtraction cannot wrap.
    if (bytes.size() > capacity - size) return false;
    std::memcpy(buffer + size, bytes.data(), bytes.size());
    size += bytes.size();
    return true;
}

void SecretText::PopBack() noexcept {
    if (size == 0) return;
    buffer[--size] = '\0';
}

void SecretText::Clear() noexcept {
    SecureWipe(buffer, size);
    size = 0;
}

std::string LockedCopy(std::string_view text, std::size_t capacity) {
    std::string copy;
    copy.reserve(capacity < text.size() ? text.size() : capacity);
    (void)LockMemory(copy.data(), copy.capacity() + 1);
    copy.assign(text);
    return copy;
}

}  // namespace kalmo
