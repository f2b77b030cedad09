// The progress line of a long run on standard error: "\r", the share done
// (when the input's size is known) or the MiB read so far, and the speed.
// Shown only where a person watches (standard error is a terminal) and only
// for large inputs: a regular file of kLargeInput bytes or more from the
// start, a pipe once kLargeInput bytes have come through. Redrawn at most
// every kRedrawMs, and wiped from the terminal at the end, so that nothing of
// it stays on the screen or mixes with a message printed after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kalmo::cli {

class ProgressLine {
public:
    static constexpr std::uint64_t kLargeInput = std::uint64_t{64} << 20;
    static constexpr std::uint32_t kRedrawMs = 250;

    using Sink = std::function<void(std::string_view)>;

    // shown: whether a person watches at all. total: the input's size, or 0
    // when it is not known in advance. startMs: the clock at the start of the
    // run. sink: where the text goes (default: standard error, unbuffered).
    ProgressLine(bool shown, std::uint64_t total, std::uint32_t startMs, Sink sink = {});
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // bytes more were read by nowMs.
    void Advance(std::uint64_t bytes, std::uint32_t nowMs);

    // Wipes the line if one was drawn; later Advance calls may draw it again.
    void Clear();

    // The text of one line, without the "\r" (exposed for its wording).
    static std::string Format(std::uint64_t done, std::uint64_t total, std::uint32_t elapsedMs);

private:
    void Draw(std::uint32_t nowMs);

    bool shown;
    std::uint64_t total;
    std::uint32_t startMs;
    Sink sink;
    std::uint64_t done = 0;
    bool drawnOnce = false;
    std::uint32_t lastDrawMs = 0;
    std::size_t drawnWidth = 0;  // characters on the terminal now
};

}  // namespace kalmo::cli
