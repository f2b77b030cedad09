/*
 * Copies one record into the pool behind the bytes already written.
 */
#include "random/linux/PoolWriter.h"

#include <cstring>

namespace kalmo {

bool PoolWriter::Append(const void* data, std::size_t n) noexcept {
    // Comparing n with size - used cannot overflow, because used never exceeds size.
    if (closed || n > size - used) {
        closed = true;
        return false;
    }
    if (n != 0) std::memcpy(pool + used, data, n);
    used += n;
    return true;
}

}  // namespace kalmo
