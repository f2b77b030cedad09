// The compressing half of writing a message body: one zlib stream for the
// whole text, a sync flush after every piece so that each piece's bytes come
// out whole, Z_FINISH after the last. At a piece boundary it can go on with
// ParallelDeflate, which continues the same stream from the window and check
// value reached so far; the reader cannot tell.
//
// One owner, one thread (ParallelDeflate's workers are its own). Failures are
// false; allocation failures throw. The output area is wiped by Release
// (each piece writes over the last).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace kalmo {

class ParallelDeflate;

class BodyDeflater {
public:
    BodyDeflater();
    ~BodyDeflater();
    BodyDeflater(const BodyDeflater&) = delete;
    BodyDeflater& operator=(const BodyDeflater&) = delete;

    // Opens the compressor for a new message, after Release. False when zlib
    // refuses.
    [[nodiscard]] bool Open(int level, int windowBits, int memoryLevel);

    // Ends the stream in hand, one or parallel, and wipes the output area.
    void Release() noexcept;

    // A stream is open: Add may be called.
    [[nodiscard]] bool IsOpen() const { return deflating || parallel != nullptr; }
    [[nodiscard]] bool IsParallel() const { return parallel != nullptr; }

    // Goes on with parallel compression on threads workers after the pieces
    // so far. False when the stream so far cannot be handed on.
    [[nodiscard]] bool SwitchToParallel(unsigned threads);

    // Compresses the piece and appends what comes out to out; the final
    // piece ends the stream. False when compression fails. The stream is
    // released after the final piece, and after a failure of the parallel
    // one.
    [[nodiscard]] bool Add(std::string_view text, bool final, std::string& out);

private:
    void ReleaseStream() noexcept;

    z_stream zs{};
    bool deflating = false;
    // Replaces the one stream once the message switches to parallel
    // compression; the stream's head is then already out.
    std::unique_ptr<ParallelDeflate> parallel;
    std::vector<std::uint8_t> area;  // output of one deflate step, kept for its capacity
};

}  // namespace kalmo
