/*
 * Loops getrandom(2) over the still unfilled tail of out until all size bytes have arrived.
 */
#include "random/linux/KernelEntropy.h"

#include "platform/Platform.h"

#include <sys/random.h>

#include <cerrno>

namespace kalmo {

bool linux_kernel_entropy(std::uint8_t* out, std::size_t size) noexcept {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // A return of zero counts as failure too, so a call that makes no progress cannot loop
        // forever.
        if (n <= 0) {
            SecureWipe(out, size);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kalmo
