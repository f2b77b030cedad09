#include "platform/Process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kalmo {
namespace {

bool gClosed[3] = {false, false, false};

// Descriptors are handed out lowest first, so opening /dev/null while fd is
// closed gives fd itself.
void FillIfClosed(int fd) noexcept {
    if (::fcntl(fd, F_GETFD) != -1) return;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return;
    if (opened != fd) {
        (void)::dup2(opened, fd);
        ::close(opened);
    }
    gClosed[fd] = true;
}

}  // namespace

void HardenProcess() noexcept {
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) FillIfClosed(fd);
}

bool StandardDescriptorWasClosed(int fd) noexcept { return fd >= 0 && fd <= 2 && gClosed[fd]; }

}  // namespace kalmo
