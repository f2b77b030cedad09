/*
 * Draws and wipes the progress line. Advance counts the bytes and decides whether to draw; Draw
 * writes a carriage return and the Format text over the line already drawn; Clear overwrites that
 * width with blanks. drawnWidth connects Draw and Clear: it is the number of characters on the
 * screen now, and zero means there is nothing to wipe.
 */
#include "cli/ProgressLine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/CliTexts.h"
#include "cli/OutputFile.h"

namespace kalmo::cli {
namespace {

void ToStandardError(std::string_view text) {
    int error = 0;
    (void)WriteAll(STDERR_FILENO, text, error);  // a progress line is not worth an error
}

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

ProgressLine::ProgressLine(bool shown, std::uint64_t total, std::uint32_t startMs, Sink sink)
    : shown(shown), total(total), startMs(startMs), sink(sink ? std::move(sink) : Sink(ToStandardError)) {}

ProgressLine::~ProgressLine() { Clear(); }

std::string ProgressLine::Format(std::uint64_t done, std::uint64_t total, std::uint32_t elapsedMs) {
    // Before the first tenth of a second a speed means nothing.
    const double rate = elapsedMs >= 100 ? static_cast<double>(done) / kMiB / (elapsedMs / 1000.0) : 0.0;
    char line[160];
    if (total > 0) {
        // Done is capped at total, so a count past the expected size shows 100. For example, 50
        // MiB of 200 MiB gives 50 * 100 / 200 = 25.
        const unsigned percent = static_cast<unsigned>(std::min<std::uint64_t>(done, total) * 100 / total);
        std::snprintf(line, sizeof line, kProgressKnownFormat, kPrefix, percent, done / kMiB, total / kMiB, rate);
    } else {
        std::snprintf(line, sizeof line, kProgressUnknownFormat, kPrefix, done / kMiB, rate);
    }
    return line;
}

void ProgressLine::Advance(std::uint64_t bytes, std::uint32_t nowMs) {
    done += bytes;
    if (!shown) return;
    // With a known size, the decision is fixed from the start by total. For a pipe, nothing is
    // drawn until done reaches kLargeInput.
    if (total > 0 ? total < kLargeInput : done < kLargeInput) return;
    // The unsigned subtraction still gives the right interval when the millisecond clock wraps
    // past 2^32.
    if (drawnOnce && nowMs - lastDrawMs < kRedrawMs) return;
    Draw(nowMs);
}

void ProgressLine::Draw(std::uint32_t nowMs) {
    std::string text(1, '\r');
    text += Format(done, total, nowMs - startMs);
    // The width leaves out the leading '\r', which takes no column.
    const std::size_t width = text.size() - 1;
    // A shorter line must cover what is left of the longer one before it.
    if (width < drawnWidth) text.append(drawnWidth - width, ' ');
    sink(text);
    drawnWidth = width;
    drawnOnce = true;
    lastDrawMs = nowMs;
}

void ProgressLine::Clear() {
    if (drawnWidth == 0) return;
    // A '\r', then blanks over every drawn character, then a '\r' that leaves the cursor at the
    // start of the cleared line.
    std::string blank(drawnWidth + 2, ' ');
    blank.front() = blank.back() = '\r';
    sink(blank);
    drawnWidth = 0;
    drawnOnce = false;
}

}  // namespace kalmo::cli
