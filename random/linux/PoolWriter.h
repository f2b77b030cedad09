// Appends whole records to a fixed pool from its start. The first record that
// does not fit closes the writer: every later record is refused, even one that
// would fit, so a poll's output is always a prefix of its record sequence.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmo {

class PoolWriter {
public:
    PoolWriter(std::uint8_t* pool, std::size_t size) noexcept : pool(pool), size(size) {}

    // Copies [data, data + n) in whole; false (and closed) when it does not fit
    // or the writer is already closed.
    bool Append(const void* data, std::size_t n) noexcept;

    bool Closed() const noexcept { return closed; }
    std::size_t Written() const noexcept { return used; }
    std::size_t Room() const noexcept { return closed ? 0 : size - used; }

private:
    std::uint8_t* pool;
    std::size_t size;
    std::size_t used = 0;
    bool closed = false;
};

}  // namespace kalmo
