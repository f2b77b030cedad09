// Fresh entropy from the kernel for every seeding of the global generator:
// getrandom(2) without flags, so it waits only while the kernel's generator
// is not yet initialised (early boot) and never hands out guessable bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmo {

// Fills out[0, size) and returns true; false when the kernel cannot give the
// bytes (no getrandom, or a sandbox that forbids it), with out wiped.
// Interrupted and partial reads are resumed.
[[nodiscard]] bool linux_kernel_entropy(std::uint8_t* out, std::size_t size) noexcept;

}  // namespace kalmo
