// The inflating half of reading a message body: the zlib stream of one
// message (TextInflater), fed runs of deciphered 16-byte blocks, its text
// handed to the caller's sink in pieces of at most kTextPiece bytes. However
// well the body compresses, it holds a bounded amount of text: a few pieces
// and a few hand-overs of compressed body.
//
// Two ways to feed it, chosen per message: Inflate on the caller's thread,
// or, once StartAside has started the inflating thread, Gather and HandOver:
// the caller deciphers into the gathered run while the thread inflates the
// runs handed over before. The thread gives its text back in pieces, and
// HandOver passes those to the sink on the caller's thread; the sink is never
// called from the thread. The text then comes some calls behind, all of it by
// the final call; a caller with more to hand over than the thread has taken
// waits in HandOver, passing text on meanwhile.
//
// One owner. A damaged stream gives Damaged: the blocks up to the damage stay
// used, the text not yet handed on is dropped. A sink that refuses gives
// Refused: the thread stops at its next piece, and the message is done.
// Losing the decompressor's copy for want of memory throws std::bad_alloc
// on the caller's thread (the caller's catch-all turns it into its exception
// status); on the inflating thread any exception gives Failed, for the
// caller to treat the same way, never a verdict on the message. Every area
// holding text or deciphered bytes is wiped by Release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cipher/TextInflater.h"
#include "cipher/TextSink.h"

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
    [[nodiscard]] bool Ended() const { return stream.Ended(); }
    // A step of this message held a NUL and its text was cut there.
    [[nodiscard]] bool CutAtNul() const { return stream.CutAtNul(); }
    // Once Ended: the deciphered bytes the stream took, up to its end.
    [[nodiscard]] std::uint64_t StreamBytes() const { return stream.StreamBytes(); }

    // Starts the inflating thread, unless the message keeps to the caller's
    // thread, already has it or has ended. No thread to be had: the message
    // stays on the caller's thread.
    void StartAside();
    [[nodiscard]] bool Aside() const { return aside != nullptr; }

    // On the caller's thread: inflates n deciphered blocks and hands all
    // their text to sink; taken is the number of blocks used (all unless the
    // stream is damaged). The final call's last block asks zlib to finish.
    [[nodiscard]] InflateOutcome Inflate(const std::uint8_t* run, std::size_t blocks, bool final, const TextSink& sink,
                                         std::size_t& taken);

    // Through the thread: room at the end of the gathered run for up to want
    // deciphered bytes (a multiple of the block size); got is the room given,
    // at least a block and at most want, valid until the next call.
    [[nodiscard]] std::uint8_t* Gather(std::size_t want, std::size_t& got);

    // Hands the gathered run over once it holds the hand-over size, or with
    // final, and passes the text that is ready to sink; with final, all the
    // text still due.
    [[nodiscard]] InflateOutcome HandOver(bool final, const TextSink& sink);

private:
    TextInflater stream;
    std::size_t handOver = 0;
    std::unique_ptr<InflateAside> aside;
};

}  // namespace kalmo
