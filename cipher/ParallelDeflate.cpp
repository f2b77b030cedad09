#include "cipher/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "platform/Platform.h"

namespace kalmo {

namespace {

// What zlib writes for window bits 9 and level 1: CINFO 1, CM 8, FLEVEL 0,
// no dictionary, and the check bits that make the pair a multiple of 31.
constexpr unsigned char kZlibHeader[2] = {0x18, 0x19};
static_assert(((kZlibHeader[0] << 8) | kZlibHeader[1]) % 31 == 0);

// Room for a sync flush (an empty stored block, and the bits that end the
// block before it), which deflateBound leaves out.
constexpr std::size_t kFlushRoom = 8;

constexpr const char* kInitFailed = "ParallelDeflate: deflateInit2 failed";
constexpr const char* kDeflateFailed = "ParallelDeflate: deflate failed";
constexpr const char* kOutOfMemory = "ParallelDeflate: out of memory";
constexpr const char* kAfterLast = "ParallelDeflate: piece after the last";
constexpr const char* kSpent = "ParallelDeflate: an earlier piece failed";

// Appends without letting a reallocation leave a copy of the text behind in
// freed memory.
void AppendWiping(std::string& s, std::string_view more) {
    if (s.size() + more.size() > s.capacity()) {
        std::string grown;
        grown.reserve(std::max(s.size() + more.size(), 2 * s.capacity()));
        grown = s;
        SecureWipe(s);
        s.swap(grown);
    }
    s.append(more);
}

}  // namespace

struct ParallelDeflate::Job {
    std::string input;  // dictionary, then the pieces
    std::size_t dictBytes = 0;
    std::size_t textBytes = 0;  // of the pieces, dictionary not counted
    bool last = false;

    std::string output;       // raw deflate data of the pieces
    std::uint32_t adler = 1;  // of the pieces alone
    bool done = false;        // set under the mutex
    const char* error = nullptr;

    ~Job() {
        SecureWipe(input);
        SecureWipe(output);
    }
};

struct ParallelDeflate::Stream {
    z_stream z{};
    bool ready = false;

    explicit Stream(int memLevel) {
        // Negative window bits: raw deflate, the zlib wrapper is written once
        // for the whole text.
        ready = deflateInit2(&z, kLevel, Z_DEFLATED, -kWindowBits, memLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Stream() {
        if (ready) deflateEnd(&z);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

void ParallelDeflate::Compress(Job& job, Stream& stream) {
    try {
        if (!stream.ready) {
            job.error = kInitFailed;
            return;
        }
        z_stream& z = stream.z;
        const auto* in = reinterpret_cast<const Bytef*>(job.input.data());
        if (deflateReset(&z) != Z_OK ||
            (job.dictBytes != 0 && deflateSetDictionary(&z, in, static_cast<uInt>(job.dictBytes)) != Z_OK)) {
            job.error = kDeflateFailed;
            return;
        }
        job.adler = static_cast<std::uint32_t>(adler32(1, in + job.dictBytes, static_cast<uInt>(job.textBytes)));

        // The pieces of a task lie side by side and go through deflate as one
        // run: a flush between them would only add block headers. The task
        // ends in a sync flush (or the stream's end), on a byte boundary.
        job.output.resize(deflateBound(&z, static_cast<uLong>(job.textBytes)) + kFlushRoom);
        z.next_in = const_cast<Bytef*>(in + job.dictBytes);
        z.avail_in = static_cast<uInt>(job.textBytes);
        std::size_t produced = 0;
        for (;;) {
            if (produced == job.output.size()) {
                std::string grown(2 * job.output.size(), '\0');
                std::copy_n(job.output.data(), produced, grown.data());
                SecureWipe(job.output);
                job.output.swap(grown);
            }
            z.next_out = reinterpret_cast<Bytef*>(job.output.data() + produced);
            z.avail_out = static_cast<uInt>(job.output.size() - produced);
            const int rc = deflate(&z, job.last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = job.output.size() - z.avail_out;
            if (rc == Z_STREAM_END) break;
            // Z_BUF_ERROR: an empty task after a flush, nothing to do. Room
            // left over means a sync flush is complete; Z_FINISH only ever
            // stops early for want of room.
            if ((rc != Z_OK && rc != Z_BUF_ERROR) || (z.avail_out != 0 && job.last)) {
                job.error = kDeflateFailed;
                return;
            }
            if (z.avail_out != 0) break;
        }
        job.output.resize(produced);
        // The text is no longer needed; free it before the job waits its turn.
        SecureWipe(job.input);
        std::string().swap(job.input);
    } catch (const std::bad_alloc&) {
        job.error = kOutOfMemory;
    } catch (...) {
        job.error = kDeflateFailed;
    }
}

ParallelDeflate::ParallelDeflate(unsigned workers, std::size_t maxInFlightTasks)
    : ParallelDeflate(workers, maxInFlightTasks, Tuning{}) {}

ParallelDeflate::ParallelDeflate(unsigned workers, std::size_t maxInFlightTasks, Tuning tune) : tuning(tune) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    try {
        threads.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back(&ParallelDeflate::WorkerLoop, this);
    } catch (...) {
        // Whatever started serves; with none, the driver compresses itself.
    }
    maxInFlight = maxInFlightTasks != 0 ? maxInFlightTasks : 2 * std::max<std::size_t>(1, threads.size());
}

ParallelDeflate::~ParallelDeflate() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    workReady.notify_all();
    for (auto& t : threads) t.join();
    SecureWipe(tail.data(), tail.size());
}

void ParallelDeflate::WorkerLoop() {
    Stream stream(tuning.memLevel);
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(mutex);
            workReady.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping) return;
            job = queue.front();
            queue.pop_front();
        }
        Compress(*job, stream);
        {
            std::lock_guard lock(mutex);
            job->done = true;
        }
        jobDone.notify_all();
    }
}

bool ParallelDeflate::ContinueStream(std::string_view dictionary, std::uint32_t adlerSoFar) {
    if (started) return false;
    const std::size_t keep = std::min(kDictionaryBytes, dictionary.size());
    tail.assign(dictionary.substr(dictionary.size() - keep));
    adler = adlerSoFar;
    headerWritten = true;
    return true;
}

void ParallelDeflate::Dispatch() {
    std::unique_ptr<Job> job = std::move(gathering);
    if (threads.empty()) {
        if (!ownStream) ownStream = std::make_unique<Stream>(tuning.memLevel);
        Compress(*job, *ownStream);
        job->done = true;
        inFlight.push_back(std::move(job));
        return;
    }
    Job* queued = job.get();
    inFlight.push_back(std::move(job));
    {
        std::lock_guard lock(mutex);
        queue.push_back(queued);
    }
    workReady.notify_one();
}

bool ParallelDeflate::Collect(bool wait, std::string& out, std::string& error) {
    while (!inFlight.empty()) {
        Job& front = *inFlight.front();
        {
            std::unique_lock lock(mutex);
            if (wait)
                jobDone.wait(lock, [&] { return front.done; });
            else if (!front.done)
                return true;
        }
        wait = false;
        if (front.error != nullptr) {
            failed = true;
            error = front.error;
            return false;
        }
        out += front.output;
        adler = static_cast<std::uint32_t>(adler32_combine(adler, front.adler, static_cast<z_off_t>(front.textBytes)));
        inFlight.pop_front();
    }
    return true;
}

bool ParallelDeflate::Add(std::string_view piece, bool last, std::string& out, std::string& error) {
    if (failed) {
        error = kSpent;
        return false;
    }
    if (finished) {
        error = kAfterLast;
        return false;
    }
    try {
        started = true;
        if (!headerWritten) {
            out.append(reinterpret_cast<const char*>(kZlibHeader), sizeof kZlibHeader);
            headerWritten = true;
        }
        if (!gathering) {
            gathering = std::make_unique<Job>();
            gathering->input.reserve(tail.size() + std::max(tuning.batchBytes, piece.size()) + piece.size());
            gathering->input = tail;
            gathering->dictBytes = tail.size();
        }
        Job& job = *gathering;
        AppendWiping(job.input, piece);
        job.textBytes += piece.size();
        job.last = last;
        const std::size_t keep = std::min(kDictionaryBytes, job.input.size());
        tail.assign(job.input, job.input.size() - keep, keep);

        if (last || job.textBytes >= tuning.batchBytes) Dispatch();

        if (!Collect(false, out, error)) return false;
        while (inFlight.size() >= maxInFlight || (last && !inFlight.empty()))
            if (!Collect(true, out, error)) return false;
        if (last) {
            for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
            finished = true;
        }
        return true;
    } catch (const std::bad_alloc&) {
        failed = true;
        error = kOutOfMemory;
        return false;
    } catch (...) {
        failed = true;
        error = kDeflateFailed;
        return false;
    }
}

}  // namespace kalmo
