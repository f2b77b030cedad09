#include "cipher/BodyInflater.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace kalmo {

namespace {

// Hand-overs waiting for the thread, and pieces of text waiting for the
// caller: with the one in the thread's hands and the one being gathered or
// passed on, this bounds what a message holds (about 1.5 MiB), while leaving
// either side some room to run on when the other is held up.
constexpr std::size_t kJobsAhead = 4;
constexpr std::size_t kPiecesAhead = 16;
// A caller waiting for room in the queue is woken once this many pieces are
// ready, not for each one: a wake costs system calls.
constexpr std::size_t kWakeForPieces = 4;

// A run of deciphered blocks for the thread. Wiped when destroyed; refilled
// without a wipe in between.
struct Job {
    explicit Job(std::size_t capacity)
        : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), capacity(capacity) {}
    ~Job() {
        if (bytes) SecureWipe(bytes.get(), capacity);
    }
    Job(Job&&) noexcept = default;
    Job& operator=(Job&&) noexcept = default;

    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool final = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// The inflating thread
// ---------------------------------------------------------------------------

// Runs the hand-overs one after the other on a thread of its own, while the
// caller deciphers the next. The thread has the stream to itself; the runs
// and the pieces of text travel through two short queues under one mutex,
// and their buffers come back for reuse, so a message allocates a few of
// each however long it is.
class InflateAside {
public:
    InflateAside(TextInflater& stream, std::size_t jobSize)
        : stream(stream), jobSize(jobSize), gathering(jobSize), thread([this] { Loop(); }) {}
    InflateAside(const InflateAside&) = delete;
    InflateAside& operator=(const InflateAside&) = delete;

    ~InflateAside() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        toThread.notify_all();
        thread.join();
    }

    std::uint8_t* Gather(std::size_t want, std::size_t& got) {
        got = std::min(want, jobSize - gathering.size);
        std::uint8_t* room = gathering.bytes.get() + gathering.size;
        gathering.size += got;
        return room;
    }

    InflateOutcome HandOver(bool final, const TextSink& sink) {
        std::unique_lock lock(mutex);
        InflateOutcome outcome = Deliver(lock, sink);
        if (outcome != InflateOutcome::Ok) return outcome;
        if (!final && gathering.size < jobSize) return outcome;
        // Room in the queue, passing text on while the thread makes it.
        for (;;) {
            toCaller.wait(lock,
                          [this] { return Ended() || jobs.size() < kJobsAhead || ready.size() >= kWakeForPieces; });
            outcome = Deliver(lock, sink);
            if (outcome != InflateOutcome::Ok || jobs.size() < kJobsAhead) break;
        }
        if (outcome != InflateOutcome::Ok) return outcome;
        gathering.final = final;
        jobs.push_back(std::move(gathering));
        gathering = SpareJob();
        toThread.notify_one();
        if (!final) return outcome;
        // The last hand-over: all the text is due now.
        for (;;) {
            toCaller.wait(lock,
                          [this] { return Ended() || (jobs.empty() && !working) || ready.size() >= kWakeForPieces; });
            outcome = Deliver(lock, sink);
            if (outcome != InflateOutcome::Ok || (jobs.empty() && !working && ready.empty())) return outcome;
        }
    }

private:
    void Loop() {
        const TextInflater::PieceOut emit = [this](TextPiece& piece) { return Emit(piece); };
        std::unique_lock lock(mutex);
        for (;;) {
            toThread.wait(lock, [this] { return quit || !jobs.empty(); });
            if (quit) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            working = true;
            // A caller waiting for room may go on deciphering.
            if (jobs.size() + 1 == kJobsAhead) toCaller.notify_one();
            const bool skip = damaged || stopped || failed;
            lock.unlock();
            InflateOutcome outcome = InflateOutcome::Ok;
            if (!skip) outcome = Work(job, emit);
            lock.lock();
            if (outcome == InflateOutcome::Damaged) damaged = true;
            if (outcome == InflateOutcome::Failed) failed = true;
            job.size = 0;
            spareJobs.push_back(std::move(job));
            working = false;
            toCaller.notify_all();
        }
    }

    InflateOutcome Work(const Job& job, const TextInflater::PieceOut& emit) noexcept {
        try {
            std::size_t used = 0;
            InflateOutcome outcome = stream.Run(job.bytes.get(), job.size, job.final, emit, used);
            // Nothing more will come to fill the piece in hand.
            if (outcome == InflateOutcome::Ok && (job.final || stream.Ended()) && !stream.Flush(emit))
                outcome = InflateOutcome::Refused;
            return outcome;
        } catch (...) {
            return InflateOutcome::Failed;
        }
    }

    // On the thread: queues a full piece for the caller and takes an empty
    // one, waiting while the caller has enough in hand. False once the
    // caller stopped the message or the aside is going away.
    bool Emit(TextPiece& piece) {
        std::unique_lock lock(mutex);
        toThread.wait(lock, [this] { return quit || stopped || ready.size() < kPiecesAhead; });
        if (quit || stopped) return false;
        ready.push_back(std::move(piece));
        if (sparePieces.empty()) {
            piece = TextPiece();
        } else {
            piece = std::move(sparePieces.back());
            sparePieces.pop_back();
        }
        if (ready.size() == kWakeForPieces) toCaller.notify_one();
        return true;
    }

    // On the caller's thread, the lock held: passes the ready pieces to sink
    // (the lock let go around each call).
    InflateOutcome Deliver(std::unique_lock<std::mutex>& lock, const TextSink& sink) {
        while (!ready.empty() && !damaged && !stopped && !failed) {
            // The thread waits for room only when the queue is full.
            if (ready.size() == kPiecesAhead) toThread.notify_one();
            TextPiece piece = std::move(ready.front());
            ready.pop_front();
            lock.unlock();
            const bool taken = sink(piece.View());
            lock.lock();
            piece.size = 0;
            sparePieces.push_back(std::move(piece));
            if (!taken) {
                stopped = true;
                toThread.notify_all();
            }
        }
        if (failed) return InflateOutcome::Failed;
        if (damaged) return InflateOutcome::Damaged;
        return stopped ? InflateOutcome::Refused : InflateOutcome::Ok;
    }

    // The message ends here: the thread found damage or failed.
    bool Ended() const { return damaged || failed; }

    Job SpareJob() {
        if (spareJobs.empty()) return Job(jobSize);
        Job job = std::move(spareJobs.back());
        spareJobs.pop_back();
        return job;
    }

    TextInflater& stream;
    const std::size_t jobSize;
    std::mutex mutex;
    std::condition_variable toThread;
    std::condition_variable toCaller;
    std::deque<Job> jobs;
    std::vector<Job> spareJobs;
    std::deque<TextPiece> ready;
    std::vector<TextPiece> sparePieces;
    Job gathering;         // the caller's
    bool working = false;  // the thread holds a job
    bool quit = false;
    bool stopped = false;  // the sink refused the text
    bool damaged = false;
    bool failed = false;  // the thread lost its work to an exception
    std::thread thread;   // last: starts once the rest is in place
};

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

BodyInflater::BodyInflater() = default;

BodyInflater::~BodyInflater() { Release(); }

bool BodyInflater::Open(int windowBits, std::size_t handOverSize) {
    if (!stream.Open(windowBits)) return false;
    handOver = (handOverSize + kBlockSize - 1) / kBlockSize * kBlockSize;
    return true;
}

void BodyInflater::Release() noexcept {
    // The thread works on the stream: stop it first.
    aside.reset();
    stream.Release();
    handOver = 0;
}

// ---------------------------------------------------------------------------
// On the caller's thread
// ---------------------------------------------------------------------------

InflateOutcome BodyInflater::Inflate(const std::uint8_t* run, std::size_t blocks, bool final, const TextSink& sink,
                                     std::size_t& taken) {
    const TextInflater::PieceOut toSink = [&sink](TextPiece& piece) {
        const bool kept = sink(piece.View());
        piece.size = 0;
        return kept;
    };
    std::size_t used = 0;
    InflateOutcome outcome = stream.Run(run, blocks * kBlockSize, final, toSink, used);
    taken = used / kBlockSize;
    // The text of the call comes with the call.
    if (outcome == InflateOutcome::Ok && !stream.Flush(toSink)) outcome = InflateOutcome::Refused;
    return outcome;
}

// ---------------------------------------------------------------------------
// Through the thread
// ---------------------------------------------------------------------------

void BodyInflater::StartAside() {
    if (handOver == 0 || aside || Ended()) return;
    try {
        aside = std::make_unique<InflateAside>(stream, handOver);
    } catch (...) {
        aside.reset();  // no thread to be had: inflate here
        handOver = 0;
    }
}

std::uint8_t* BodyInflater::Gather(std::size_t want, std::size_t& got) { return aside->Gather(want, got); }

InflateOutcome BodyInflater::HandOver(bool final, const TextSink& sink) { return aside->HandOver(final, sink); }

}  // namespace kalmo
