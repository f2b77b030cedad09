// The hardened start both programs make, and the locked text that holds a
// passphrase. Each hardening check runs in a child process, which it changes
// for good.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/Process.h"
#include "platform/SecretText.h"

namespace kalmo {
namespace {

// The exit status of check() run in a child; 0 means every step held.
template <typename Check>
int InChild(Check check) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(check());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HardenProcess, NoDumpAndNoCoreFile) {
    EXPECT_EQ(InChild([] {
                  HardenProcess();
                  if (::prctl(PR_GET_DUMPABLE) != 0) return 1;
                  rlimit core{};
                  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) return 2;
                  // Non-dumpable: /proc/self belongs to root, not to the user.
                  if (::geteuid() != 0 && ::access("/proc/self/mem", R_OK) == 0) return 3;
                  return 0;
              }),
              0);
}

// A closed standard descriptor is put on /dev/null, so that the next file
// opened cannot take its place, and is remembered as closed.
TEST(HardenProcess, ClosedStandardDescriptorsAreFilled) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        EXPECT_EQ(InChild([fd] {
                      ::close(fd);
                      HardenProcess();
                      if (::fcntl(fd, F_GETFD) == -1) return 1;
                      if (!StandardDescriptorWasClosed(fd)) return 2;
                      for (int other = 0; other <= 2; ++other) {
                          if (other != fd && StandardDescriptorWasClosed(other)) return 3;
                      }
                      const int next = ::open("/dev/null", O_RDONLY);
                      return next > STDERR_FILENO ? 0 : 4;
                  }),
                  0)
            << "descriptor " << fd;
    }
}

TEST(SecretText, HoldsWhatFitsAndRefusesMore) {
    SecretText text(8);
    EXPECT_TRUE(text.Append("tea for "));
    EXPECT_FALSE(text.Append("x"));  // nothing added
    EXPECT_EQ(text.View(), "tea for ");
    text.PopBack();
    EXPECT_EQ(text.View(), "tea for");
    text.Clear();
    EXPECT_TRUE(text.Empty());
    EXPECT_EQ(text.Capacity(), 8u);
    EXPECT_TRUE(text.Append("12345678"));
}

}  // namespace
}  // namespace kalmo
