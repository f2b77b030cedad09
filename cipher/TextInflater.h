// The zlib stream of one message body turned into its text, in pieces of at
// most kTextPiece bytes, so that no input, however well it compresses, makes
// it hold more than one piece of text.
//
// The text is what inflating the deciphered body block by block gives, each
// block's step cut at its first NUL (the message format carries text without
// NULs). Runs of blocks go through inflate whole, a span of kSpan bytes at a
// time from a copy of the decompressor; only a span whose output holds a NUL
// is redone block by block from that copy, passing over the text up to the
// NUL, which is the same either way. Whether any step was cut stays known for
// the message (CutAtNul).
//
// One owner at a time (BodyInflater hands it to its inflating thread); Ended
// and CutAtNul may be read from another thread. A damaged stream is a value;
// losing the decompressor's copy for want of memory throws std::bad_alloc.
// The piece is wiped by Release and on destruction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include <zlib.h>

#include "cipher/TextSink.h"

namespace kalmo {

// Failed: the inflating thread lost its work to an exception (memory); only
// BodyInflater's thread gives it, where it cannot throw to the caller.
enum class InflateOutcome { Ok, Damaged, Refused, Failed };

// A buffer of kTextPiece bytes and the text at its front. Wiped whole when it
// is destroyed; refilled without a wipe in between.
struct TextPiece {
    TextPiece();
    ~TextPiece();
    TextPiece(TextPiece&&) noexcept = default;
    TextPiece& operator=(TextPiece&&) noexcept;

    std::string_view View() const { return {bytes.get(), size}; }

    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

class TextInflater {
public:
    static constexpr std::size_t kBlockSize = 16;
    // Input inflated from one copy of the decompressor: a NUL costs at most
    // this much input inflated twice.
    static constexpr std::size_t kSpan = std::size_t{32} << 10;

    // Takes a piece of text on; leaves piece empty (the same buffer or
    // another) to go on with. False stops the run.
    using PieceOut = std::function<bool(TextPiece& piece)>;

    TextInflater() = default;
    ~TextInflater();
    TextInflater(const TextInflater&) = delete;
    TextInflater& operator=(const TextInflater&) = delete;

    // Opens the decompressor for a new message, after Release. False when
    // zlib refuses.
    [[nodiscard]] bool Open(int windowBits);
    // Ends the decompressor, wipes the piece and clears the flags.
    void Release() noexcept;

    // The stream has ended: blocks after it are fill and carry nothing.
    [[nodiscard]] bool Ended() const { return ended.load(std::memory_order_acquire); }
    // A step of this message held a NUL, and its text was cut there.
    [[nodiscard]] bool CutAtNul() const { return cutAtNul.load(std::memory_order_acquire); }
    // Once Ended: the bytes of the body the stream took, up to its end.
    [[nodiscard]] std::uint64_t StreamBytes() const { return streamBytes.load(std::memory_order_acquire); }

    // Inflates bytes (whole blocks) of the deciphered body, the final run's
    // last block asking zlib to finish; full pieces go to out. used: the
    // bytes used, all unless the stream is damaged (then up to the block of
    // the damage, and the text not yet handed on is dropped).
    [[nodiscard]] InflateOutcome Run(const std::uint8_t* run, std::size_t bytes, bool final, const PieceOut& out,
                                     std::size_t& used);

    // Hands on the text in hand, if any; false when out refused it.
    [[nodiscard]] bool Flush(const PieceOut& out);

private:
    enum class Pumped { More, Done, Damaged };
    [[nodiscard]] InflateOutcome Span(const std::uint8_t* in, std::size_t n, bool last, const PieceOut& out);
    [[nodiscard]] InflateOutcome Whole(const std::uint8_t* in, std::size_t n, bool last, const PieceOut& out,
                                       std::uint64_t& nulAt, bool& nul);
    [[nodiscard]] InflateOutcome Feed(const std::uint8_t* in, std::size_t n, int flush, const PieceOut& out,
                                      std::uint64_t& nulAt, bool& nul);
    [[nodiscard]] InflateOutcome Steps(const std::uint8_t* in, std::size_t n, bool last, const PieceOut& out,
                                       std::uint64_t passOver);
    [[nodiscard]] InflateOutcome Step(const std::uint8_t* in, int flush, const PieceOut& out, std::uint64_t passOver);
    // What one call of inflate wrote into the piece, behind its text.
    struct Output {
        char* at = nullptr;
        std::size_t size = 0;
        bool done = false;  // the input is used up (or the stream ended)
    };
    [[nodiscard]] InflateOutcome Pull(int flush, const PieceOut& out, Output& fresh);
    [[nodiscard]] Pumped Pump(int flush, std::size_t& wrote);

    z_stream zs{};
    bool open = false;
    std::atomic<bool> ended{false};             // inflate has seen the end of the stream
    std::atomic<bool> cutAtNul{false};          // sticky for the message
    std::atomic<std::uint64_t> streamBytes{0};  // input taken up to the stream's end
    std::uint64_t produced = 0;                 // bytes inflate has written so far
    TextPiece piece;
};

}  // namespace kalmo
