#include "cipher/BodyInflater.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "platform/Platform.h"

namespace kalmo {

namespace {

// Output area of one inflate step: one 16-byte block inflates to at most
// ~23 KB (a 258-byte match per two bits, plus bits held over from earlier
// blocks).
constexpr std::size_t kInflateArea = 32768;
// Bytes of text reserved per byte of a run: prose inflates to two or three
// times its compressed size; more only grows the text as usual.
constexpr std::size_t kRunTextRoom = 4;

}  // namespace

// ---------------------------------------------------------------------------
// The inflating thread
// ---------------------------------------------------------------------------

// Runs one job at a time on a thread of its own: the inflating of a run of
// deciphered blocks, while the caller deciphers the next. The caller hands a
// job over only when the thread is idle (after Settle), so the thread has
// the run, its text and the decompressor to itself while it works. The text
// of a finished job waits in a buffer of its own, so the caller can copy it
// out while the thread is at the next job; both text buffers keep their
// room from job to job.
class InflateAside {
public:
    // work(run, bytes, final, text) inflates and appends to text; false when
    // the stream is damaged.
    using Work = std::function<bool(const std::uint8_t*, std::size_t, bool, std::string&)>;

    explicit InflateAside(Work job) : work(std::move(job)), thread([this] { Loop(); }) {}
    InflateAside(const InflateAside&) = delete;
    InflateAside& operator=(const InflateAside&) = delete;

    ~InflateAside() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
        SecureWipe(run);
        SecureWipe(text);
        SecureWipe(done);
    }

    // Waits for the job in hand, if any; its text is then ready for TakeDone.
    // False when that job found the stream damaged.
    [[nodiscard]] bool Settle() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return !busy; });
        const bool fine = ok;
        ok = true;
        text.swap(done);  // done was emptied by the last TakeDone
        return fine;
    }

    // Hands blocks over as the next job (after Settle); blocks gets the
    // thread's previous buffer back, wiped and emptied.
    void Post(std::string& blocks, bool last) {
        {
            std::lock_guard lock(mutex);
            run.swap(blocks);
            final = last;
            busy = true;
        }
        wake.notify_all();
    }

    // Appends the settled job's text to out (or, with keep false, drops it).
    void TakeDone(std::string& out, bool keep = true) {
        if (keep) out += done;
        SecureWipe(done);
    }

private:
    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return busy || quit; });
            if (quit) return;
            lock.unlock();
            bool fine = false;
            try {
                fine = work(reinterpret_cast<const std::uint8_t*>(run.data()), run.size(), final, text);
            } catch (...) {
                fine = false;
            }
            SecureWipe(run);
            lock.lock();
            ok = fine;
            busy = false;
            wake.notify_all();
        }
    }

    Work work;
    std::mutex mutex;
    std::condition_variable wake;
    bool busy = false;  // a job is in hand
    bool quit = false;
    bool ok = true;
    bool final = false;
    std::string run;
    std::string text;    // the thread's
    std::string done;    // the caller's: a settled job's text
    std::thread thread;  // last: starts once the rest is in place
};

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

BodyInflater::BodyInflater() = default;

BodyInflater::~BodyInflater() { Release(); }

bool BodyInflater::Open(int windowBits, std::size_t handOverSize) {
    if (inflateInit2(&zs, windowBits) != Z_OK) {
        zs = z_stream{};
        return false;
    }
    open = true;
    handOver = handOverSize;
    if (area.empty()) area.resize(kInflateArea);
    return true;
}

void BodyInflater::Release() noexcept {
    // The thread works on the decompressor: stop it first.
    aside.reset();
    if (open) inflateEnd(&zs);
    open = false;
    zs = z_stream{};  // zalloc/zfree null: zlib's default memory functions
    ended = false;
    handOver = 0;
    // Compressed or inflated text may linger in these.
    SecureWipe(gathered);
    SecureWipe(area.data(), area.size());
}

// ---------------------------------------------------------------------------
// Through the thread
// ---------------------------------------------------------------------------

void BodyInflater::StartAside() {
    if (handOver == 0 || aside || ended) return;
    try {
        aside = std::make_unique<InflateAside>(
            [this](const std::uint8_t* run, std::size_t bytes, bool last, std::string& text) {
                std::size_t taken = 0;
                return Inflate(run, bytes / kBlockSize, last, text, taken);
            });
        gathered.clear();
    } catch (...) {
        aside.reset();  // no thread to be had: inflate here
        handOver = 0;
    }
}

std::uint8_t* BodyInflater::Gather(std::size_t bytes) {
    const std::size_t at = gathered.size();
    gathered.resize(at + bytes);
    return reinterpret_cast<std::uint8_t*>(gathered.data() + at);
}

bool BodyInflater::HandOver(bool final, std::string& text) {
    if (!final && gathered.size() < handOver) return true;
    bool fine = aside->Settle();
    // Once the stream has ended, the rest (fill bytes) carries nothing.
    const bool more = fine && !ended && !gathered.empty();
    if (more)
        aside->Post(gathered, final);
    else
        SecureWipe(gathered);
    aside->TakeDone(text, fine);
    // The last call takes the text of the last hand-over too.
    if (more && final) {
        fine = aside->Settle();
        aside->TakeDone(text, fine);
    }
    return fine;
}

// ---------------------------------------------------------------------------
// Inflating
// ---------------------------------------------------------------------------

bool BodyInflater::Inflate(const std::uint8_t* run, std::size_t blocks, bool final, std::string& text,
                           std::size_t& taken) {
    taken = blocks;
    if (blocks == 0 || ended) return true;
    const std::size_t runBytes = blocks * kBlockSize;

    // Fast path: the whole run through inflate at once. zlib gives the same
    // bytes however its input is cut, so this equals the block-by-block
    // steps unless a step's output holds a NUL (each step's text ends at its
    // first NUL) or the stream is damaged (only the blocks up to the damage
    // are consumed). Then the run is redone block by block from a copy of
    // the decompressor.
    const std::size_t textStart = text.size();
    // Room for the text of a typical run up front: growing the text step by
    // step would cost an allocation per doubling and leave copies of the
    // text in freed memory.
    text.reserve(textStart + kRunTextRoom * runBytes);
    z_stream saved{};
    if (inflateCopy(&saved, &zs) == Z_OK) {
        if (InflateRun(run, runBytes, final, text)) {
            inflateEnd(&saved);
            return true;
        }
        inflateEnd(&zs);
        const int restored = inflateCopy(&zs, &saved);
        inflateEnd(&saved);
        if (restored != Z_OK) {
            zs = z_stream{};
            open = false;
            throw std::bad_alloc();
        }
        ended = false;
        SecureWipe(text.data() + textStart, text.size() - textStart);
        text.resize(textStart);
    }

    bool ok = true;
    for (std::size_t b = 0; b < blocks && !ended; ++b) {
        taken = b + 1;
        // The final call's last whole block asks zlib to finish.
        const int flush = (final && b + 1 == blocks) ? Z_FINISH : Z_NO_FLUSH;
        if (!InflatePart(run + b * kBlockSize, kBlockSize, flush, text, NulRule::CutStep)) {
            ok = false;
            break;
        }
    }
    // After the stream's end the remaining blocks of the run are fill.
    if (ok) taken = blocks;
    return ok;
}

// Inflates a run of plaintext blocks as the block-by-block steps would, the
// final call's last block with Z_FINISH. False on a damaged stream or on a
// NUL in the output: the caller then redoes the run step by step.
bool BodyInflater::InflateRun(const std::uint8_t* run, std::size_t n, bool final, std::string& text) {
    const std::size_t bulk = final ? n - kBlockSize : n;
    if (!InflatePart(run, bulk, Z_NO_FLUSH, text, NulRule::Fail)) return false;
    if (final && !ended) return InflatePart(run + bulk, kBlockSize, Z_FINISH, text, NulRule::Fail);
    return true;
}

// Feeds n bytes to inflate, one step per call of it, and appends each step's
// output to text. False when zlib reports damage (or, under NulRule::Fail, a
// NUL).
bool BodyInflater::InflatePart(const std::uint8_t* in, std::size_t n, int flush, std::string& text, NulRule nulRule) {
    if (n == 0 || ended) return true;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
        zs.next_out = area.data();
        zs.avail_out = static_cast<uInt>(area.size());
        const int ret = inflate(&zs, flush);
        const std::size_t produced = area.size() - zs.avail_out;
        // Input used up exactly as the output area filled: nothing was left.
        if (ret == Z_BUF_ERROR && flush == Z_NO_FLUSH && zs.avail_in == 0 && produced == 0) return true;
        if (ret != Z_OK && ret != Z_STREAM_END) return false;
        const void* nul = std::memchr(area.data(), 0, produced);
        if (nul != nullptr && nulRule == NulRule::Fail) return false;
        const std::size_t keep = nul ? static_cast<const std::uint8_t*>(nul) - area.data() : produced;
        text.append(reinterpret_cast<const char*>(area.data()), keep);
        if (ret == Z_STREAM_END) {
            ended = true;
            return true;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0) return true;
    }
}

}  // namespace kalmo
