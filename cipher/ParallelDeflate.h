// A zlib compressor for the message body that spreads the work over several
// threads and still writes one valid zlib stream with the message format's
// parameters: level 1, window bits 9, default strategy.
//
// Pieces are gathered into tasks; every task but the last ends in a sync
// flush, so each can be compressed on its own as raw deflate data, primed
// with the last 512 bytes of text before it as its dictionary (the whole
// window a reader keeps).
// The output is the 2-byte zlib header 0x18 0x19, the raw data in order, and
// the big-endian Adler-32 of the whole text (combined from the runs'). Its
// bytes differ from those of one sequential deflate stream, but every inflate
// with window bits 9 reads the same text from it. The bytes depend only on
// the pieces and the tuning, never on the number of workers or their timing.
//
// Pieces go in, in order, through Add; compressed bytes come out in the same
// order, as soon as the pieces before them are done. At most a bounded number
// of tasks are in flight, so memory stays flat however long the text.
//
// One thread drives an object; the workers are its own. Text and compressed
// bytes held for a task are wiped when the task is done with them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kalmo {

class ParallelDeflate {
public:
    static constexpr int kLevel = 1;
    static constexpr int kWindowBits = 9;
    // The memory level one sequential stream of the message format uses.
    static constexpr int kMemLevel = 9;
    static constexpr std::size_t kDictionaryBytes = 512;

    struct Tuning {
        // Consecutive pieces are gathered into one task until it holds at
        // least this much text; within a task they are compressed as one
        // run, with no flush between them. 0: one task per piece.
        std::size_t batchBytes = 0;
        // The memory level of each task's stream. It sizes only the
        // compressor's own tables; readers cannot tell it from the stream.
        int memLevel = kMemLevel;
    };

    // What the cipher engine uses for a message. Tasks of 128 KiB of text
    // make handing one to a worker cheap against compressing it and keep the
    // output only a few tasks behind the input. Memory level 6: with a
    // 512-byte window deflate slides its whole hash table every few hundred
    // bytes of input, and the 64K heads of level 9 make that its main cost,
    // while the 8K heads of level 6 find the same matches in so small a
    // window (prose compresses alike, about three times as fast).
    static constexpr Tuning kMessageTuning{128 * 1024, 6};

    // workers 0: one per hardware thread. maxInFlight 0: twice the workers
    // (tasks, not pieces). When no thread can be started, tasks are
    // compressed in the caller.
    explicit ParallelDeflate(unsigned workers = 0, std::size_t maxInFlight = 0);
    ParallelDeflate(unsigned workers, std::size_t maxInFlight, Tuning tuning);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Goes on with a stream whose head someone else wrote: the zlib header
    // and the compressed form of earlier text, ending in a sync flush. The
    // header is then not written again; dictionary is the end of that text
    // (at most kDictionaryBytes are used; any tail of the text serves, a
    // longer one compresses better) and adler its Adler-32. Only before the
    // first Add; false (and nothing changed) after it.
    [[nodiscard]] bool ContinueStream(std::string_view dictionary, std::uint32_t adler);

    // Queues the next piece (copied) and appends to out whatever compressed
    // bytes are ready, in order. A last piece (which may be empty) finishes
    // the stream: the call waits for every task and appends all that
    // remains, trailer included. False, with a reason, when zlib fails or a
    // piece comes after the last; the object is then spent.
    [[nodiscard]] bool Add(std::string_view piece, bool last, std::string& out, std::string& error);

    // The number of workers actually running (0: compressing in the caller).
    unsigned Workers() const { return static_cast<unsigned>(threads.size()); }

private:
    struct Job;
    struct Stream;  // one raw deflate stream, reset for each task

    void WorkerLoop();
    static void Compress(Job& job, Stream& stream);
    // Hands the gathering task to a worker (or compresses it here).
    void Dispatch();
    // Appends the output of finished jobs at the front; with wait, waits for
    // the front job first.
    bool Collect(bool wait, std::string& out, std::string& error);

    Tuning tuning;
    std::vector<std::thread> threads;
    std::size_t maxInFlight;

    std::mutex mutex;
    std::condition_variable workReady;  // a job was queued, or stopping
    std::condition_variable jobDone;    // some job finished
    std::deque<Job*> queue;             // waiting for a worker
    bool stopping = false;

    std::deque<std::unique_ptr<Job>> inFlight;  // in text order; only the driver touches it
    std::unique_ptr<Job> gathering;             // pieces not yet handed to a worker
    std::unique_ptr<Stream> ownStream;          // when there are no workers
    std::string tail;                           // the last kDictionaryBytes of text so far
    std::uint32_t adler = 1;                    // Adler-32 of the empty text
    bool started = false;                       // a piece was added
    bool headerWritten = false;
    bool finished = false;
    bool failed = false;
};

}  // namespace kalmo
