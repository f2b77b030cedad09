/*
 * Fills the pool through one PoolWriter, so each helper only appends records and the writer's
 * closed flag decides when the poll ends. linux_slow_poll first sets the process-walk deadline and
 * allocates one 64 KiB scratch buffer that every file read shares. It then takes kernel bytes, a
 * clock record, the system tables and the process walk, and ends with a second clock record. A
 * file that cannot be read adds nothing and is passed over; the helpers stop early only once the
 * writer refuses a record. Anything thrown, such as a failed allocation, is caught at the top and
 * turned into an alert.
 */
#include "random/linux/SlowPoll.h"

#include "platform/Alert.h"
#include "platform/Platform.h"
#include "random/IsaacTexts.h"
#include "random/linux/PoolWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace kalmo {
namespace {

// A /proc table larger than this goes in as its first this-many bytes: the
// record stays whole, and one huge table cannot crowd out the rest.
constexpr std::size_t kScratchSize = 64 * 1024;
// The size of the one non-blocking getrandom request that opens the pool.
constexpr std::size_t kKernelRandomBytes = 256;
// The process walk stops taking new processes after this long.
constexpr std::int64_t kProcessWalkBudgetNs = 300'000'000;

// Read in this order. Once the pool fills, the tables later in the list are the ones left out.
constexpr const char* kSystemTables[] = {
    "/proc/stat",
    "/proc/meminfo",
    "/proc/interrupts",
    "/proc/diskstats",
    "/proc/vmstat",
    "/proc/loadavg",
    "/proc/softirqs",
    "/proc/schedstat",
    "/proc/net/dev",
    "/proc/self/stat",
    "/proc/self/status",
    "/proc/sys/kernel/random/boot_id",
    "/proc/sys/kernel/random/uuid",
};

// Returns 0 when the clock cannot be read. For example, 2 s and 5 ns give 2000000005.
std::int64_t NowNs(clockid_t clock) noexcept {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Reads at most scratch.size() bytes; 0 for a file that cannot be read (a
// process that has gone, a table this kernel lacks).
std::size_t ReadFile(const char* path, std::vector<std::uint8_t>& scratch) noexcept {
    // Partial reads and EINTR are resumed until the scratch is full or the file ends, so at most
    // 64 KiB of any table is taken.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t got = 0;
    while (got < scratch.size()) {
        const ssize_t n = ::read(fd, scratch.data() + got, scratch.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got;
}

// Reads the whole file in scratch-sized chunks and counts only the newlines. Only the count enters
// the pool, so a long file costs time but no pool room.
std::uint64_t CountLines(const char* path, std::vector<std::uint8_t>& scratch) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::uint64_t lines = 0;
    for (;;) {
        const ssize_t n = ::read(fd, scratch.data(), scratch.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) lines += scratch[static_cast<std::size_t>(i)] == '\n';
    }
    ::close(fd);
    return lines;
}

// Names that begin with '.' are skipped, which leaves out "." and "..".
std::uint64_t CountEntries(const char* path) noexcept {
    DIR* d = ::opendir(path);
    if (d == nullptr) return 0;
    std::uint64_t n = 0;
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
}

// A table goes in as one record; a table that cannot be read adds nothing.
bool AppendFile(PoolWriter& out, const char* path, std::vector<std::uint8_t>& scratch) noexcept {
    const std::size_t n = ReadFile(path, scratch);
    // An unreadable file returns true so the caller goes on. False means only that the writer
    // refused the record.
    return n == 0 || out.Append(scratch.data(), n);
}

// True only for a non-empty name made entirely of digits, so /proc entries such as "self" or
// "stat" are skipped.
bool IsPid(const char* name) noexcept {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

void PollKernelRandom(PoolWriter& out) noexcept {
    std::uint8_t buf[kKernelRandomBytes];
    ssize_t n;
    do {
        // GRND_NONBLOCK returns at once. While the kernel's generator is not ready the call fails
        // and nothing is appended, and a short read is appended as it came.
        n = ::getrandom(buf, sizeof buf, GRND_NONBLOCK);
    } while (n < 0 && errno == EINTR);
    if (n > 0) out.Append(buf, static_cast<std::size_t>(n));
    SecureWipe(buf, sizeof buf);
}

void PollClocks(PoolWriter& out) noexcept {
    // Eight 64-bit values form one 64-byte record. A clock that cannot be read contributes 0.
    const std::int64_t record[] = {
        NowNs(CLOCK_REALTIME),
        NowNs(CLOCK_MONOTONIC),
        NowNs(CLOCK_MONOTONIC_RAW),
        NowNs(CLOCK_BOOTTIME),
        NowNs(CLOCK_PROCESS_CPUTIME_ID),
        NowNs(CLOCK_THREAD_CPUTIME_ID),
        static_cast<std::int64_t>(::getpid()),
        static_cast<std::int64_t>(::getppid()),
    };
    out.Append(record, sizeof record);
}

void PollProcesses(PoolWriter& out, std::vector<std::uint8_t>& scratch, std::int64_t deadline) noexcept {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    std::string base;
    // The deadline is checked only before each new process, so the process already started
    // finishes its records.
    while (!out.Closed() && NowNs(CLOCK_MONOTONIC) < deadline) {
        const dirent* e = ::readdir(proc);
        if (e == nullptr) break;
        if (!IsPid(e->d_name)) continue;
        // The path is built once per process and cut back to "/proc/<pid>" through keep after each
        // suffix.
        base.assign("/proc/").append(e->d_name);
        const std::size_t keep = base.size();
        // A process that has exited reads as 0 bytes and the walk goes on. Only a refused record
        // ends it.
        if (!AppendFile(out, base.append("/stat").c_str(), scratch)) break;
        base.resize(keep);
        if (!AppendFile(out, base.append("/status").c_str(), scratch)) break;
        base.resize(keep);
        const std::uint64_t threads = CountEntries(base.append("/task").c_str());
        base.resize(keep);
        const std::uint64_t mappings = CountLines(base.append("/maps").c_str(), scratch);
        // A 32-byte record: the pid parsed from the name, the thread count, the mapping count and
        // the time it was taken.
        const std::uint64_t counts[] = {std::strtoull(e->d_name, nullptr, 10), threads, mappings,
                                        static_cast<std::uint64_t>(NowNs(CLOCK_MONOTONIC))};
        if (!out.Append(counts, sizeof counts)) break;
    }
    ::closedir(proc);
}

}  // namespace

std::size_t linux_slow_poll(std::uint8_t* pool, std::size_t size) noexcept {
    try {
        if (pool == nullptr) return 0;
        // The deadline is taken before anything else, so the time spent on kernel bytes and tables
        // also counts against the walk's budget.
        const std::int64_t deadline = NowNs(CLOCK_MONOTONIC) + kProcessWalkBudgetNs;
        PoolWriter out(pool, size);
        std::vector<std::uint8_t> scratch(kScratchSize);

        // Order matters because of the prefix rule. When the pool fills, the records appended
        // earlier are the ones kept.
        PollKernelRandom(out);
        PollClocks(out);
        for (const char* table : kSystemTables) {
            // A refused table closes the writer and ends the list. An unreadable table returns
            // true and the loop continues.
            if (out.Closed() || !AppendFile(out, table, scratch)) break;
        }
        if (!out.Closed()) PollProcesses(out, scratch, deadline);
        // The second clock record brackets the whole poll. It is refused like any other record
        // when the pool is already closed.
        PollClocks(out);

        // scratch still holds the bytes of the last file read, so it is wiped before it is freed.
        SecureWipe(scratch.data(), scratch.size());
        return out.Written();
    } catch (...) {
        ShowAlert(isaac_texts::kLinuxSlowPoll);
        return 0;
    }
}

}  // namespace kalmo
