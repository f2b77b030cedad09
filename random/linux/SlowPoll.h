// The slow entropy poll on Linux: a one-time dump of volatile system data
// into the generator's pool, taken when there is no complete seed file.
//
// Records go one after another from the start of the pool; a record is
// written whole or not at all, and the first one that does not fit ends the
// poll, so nothing past pool + size is ever touched and bytes after the
// result keep what they held. In order: bytes from the kernel's random
// source, the clocks, the system-wide tables (/proc/stat, meminfo,
// interrupts, diskstats and a few more), then for every process its stat and
// status with its thread and mapping counts. The walk of processes gives up
// after a fixed time budget so that a crowded machine does not stall start-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmo {

// Returns the number of bytes written; 0 after a failure, which is alerted
// ("Sigterm in: CIsaac::linux_slow_poll()").
std::size_t linux_slow_poll(std::uint8_t* pool, std::size_t size) noexcept;

}  // namespace kalmo
