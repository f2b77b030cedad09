// The heap a process holds, for tests and fuzz targets that check a memory
// bound: bytes the allocator has handed out and not yet taken back (the
// sanitizer's own count in an AddressSanitizer build, where malloc's
// statistics do not see its allocations).
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KALMO_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALMO_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef KALMO_HEAP_FROM_SANITIZER
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// g++ ships the sanitizer's runtime with this function but not its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#else
#include <malloc.h>
#endif

namespace kalmo::test {

inline std::size_t HeapInUse() {
#ifdef KALMO_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

}  // namespace kalmo::test
