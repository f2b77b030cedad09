// The inflating half of reading a message body: the zlib stream of one
// message, fed runs of deciphered 16-byte blocks. The text is what inflating
// block by block gives, each block's step cut at its first NUL; a run goes
// through inflate whole and is redone block by block (from a copy of the
// decompressor) only when it holds a NUL or damage.
//
// Two ways to feed it, chosen per message: Inflate on the caller's thread,
// or, once StartAside has started the inflating thread, Gather and HandOver:
// the caller deciphers into the gathered run while the thread inflates the
// run handed over before. The thread has the decompressor to itself while it
// works; the caller hands over only when the thread is idle. The text then
// comes some calls behind (at most two hand-overs), all of it by the final
// call, and a damaged stream is reported some calls later.
//
// One owner. A damaged stream gives false; the blocks up to the damage stay
// used. Losing the decompressor's copy for want of memory throws
// std::bad_alloc (the caller's catch-all turns it into its exception status).
// Every area holding text or deciphered bytes is wiped by Release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

namespace kalmo {

class InflateAside;

class BodyInflater {
public:
    static constexpr std::size_t kBlockSize = 16;

    BodyInflater();
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Opens the decompressor for a new message, after Release. handOver:
    // deciphered bytes gathered before each hand-over to the thread (0: the
    // message is inflated on the caller's thread). False when zlib refuses.
    [[nodiscard]] bool Open(int windowBits, std::size_t handOver);

    // Stops the thread, ends the decompressor and wipes every area.
    void Release() noexcept;

    // The stream has ended: blocks after it are fill and carry nothing.
    [[nodiscard]] bool Ended() const { return ended; }

    // Starts the inflating thread, unless the message keeps to the caller's
    // thread, already has it or has ended. No thread to be had: the message
    // stays on the caller's thread.
    void StartAside();
    [[nodiscard]] bool Aside() const { return aside != nullptr; }

    // On the caller's thread: inflates n deciphered blocks, appending the
    // text; taken is the number of blocks used (all unless the stream is
    // damaged). The final call's last block asks zlib to finish.
    [[nodiscard]] bool Inflate(const std::uint8_t* run, std::size_t blocks, bool final, std::string& text,
                               std::size_t& taken);

    // Through the thread: room for bytes more deciphered bytes at the end of
    // the gathered run, valid until the next call.
    [[nodiscard]] std::uint8_t* Gather(std::size_t bytes);

    // Hands the gathered run over once it holds the hand-over size, or with
    // final, and appends the text of the hand-over before (with final, all
    // the text still due). False when the stream was found damaged; the text
    // of the hand-over in the thread's hands is dropped then.
    [[nodiscard]] bool HandOver(bool final, std::string& text);

private:
    // What a NUL in a step's output does: ends that step's text, or fails
    // the part so that the caller can redo it step by step.
    enum class NulRule { CutStep, Fail };
    [[nodiscard]] bool InflateRun(const std::uint8_t* run, std::size_t n, bool final, std::string& text);
    [[nodiscard]] bool InflatePart(const std::uint8_t* in, std::size_t n, int flush, std::string& text, NulRule nul);

    z_stream zs{};
    bool open = false;
    bool ended = false;  // inflate has seen the end of the stream
    std::size_t handOver = 0;
    std::vector<std::uint8_t> area;  // output of one inflate step, kept for its capacity
    std::string gathered;            // deciphered blocks for the next hand-over
    std::unique_ptr<InflateAside> aside;
};

}  // namespace kalmo
