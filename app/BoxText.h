// What the window lets into its boxes from a message or the clipboard: a cap
// on the text it will hold, the collector that gathers a decrypted text for
// the text box on the worker thread, and the visible marks that stand in for
// control characters in what the window shows outside the text box.
//
// The cap: the text box holds at most kMaxBoxTextBytes of text (64 MiB as
// UTF-8), and no more than the memory at hand can take in the box's own form
// (kBoxBytesPerTextByte for each byte and kBoxBytesPerLine for each line).
// Well below that the box's text layout works; far above it, it exhausts the
// memory or fails. A longer text is left to the command line.
//
// BoxTextCollector is filled from one thread (the decrypt's) and read from
// another once that thread has ended; it takes no lock.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

#include "road/Commands.h"

namespace kalmo {

inline constexpr std::size_t kMaxBoxTextBytes = std::size_t{64} << 20;
// What the box costs beyond the text as UTF-8: the decoded pieces and the
// document's own copy (two bytes a character each), its blocks and layout.
inline constexpr std::uint64_t kBoxBytesPerTextByte = 8;
inline constexpr std::uint64_t kBoxBytesPerLine = 160;

// The memory the system could give the program now without swapping: the
// kernel's MemAvailable, or the free pages where that is not told.
std::uint64_t AvailableMemory();

// True when a text of this many bytes and lines may go into the box with
// `available` bytes of memory at hand.
bool FitsInTextBox(std::uint64_t bytes, std::uint64_t lines, std::uint64_t available);

// Gathers a decrypted text (UTF-8, CR LF line breaks) as the text box's
// pieces (LF line breaks, malformed UTF-8 as U+FFFD, as FromCoreText gives
// it), and refuses it once it no longer fits the box: the writer then
// returns false, which ends the decrypt run early. The pieces are wiped when
// the collector goes.
class BoxTextCollector {
public:
    explicit BoxTextCollector(std::uint64_t availableMemory);
    ~BoxTextCollector();
    BoxTextCollector(const BoxTextCollector&) = delete;
    BoxTextCollector& operator=(const BoxTextCollector&) = delete;

    StreamWriter Writer();
    // True once a write was refused for the cap or the memory.
    bool TooLarge() const noexcept { return tooLarge; }
    // The text so far; the collector is left empty.
    QStringList TakePieces();

private:
    bool Take(std::string_view bytes);
    void Decode(std::string& bytes, bool last);

    std::uint64_t available;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    bool tooLarge = false;
    bool pendingCr = false;
    std::string carry;  // the start of a UTF-8 sequence cut by the write
    QStringList pieces;
};

// The text with every control character shown as a visible mark: C0
// controls as their control pictures (U+2400..U+241F), DEL as U+2421, C1
// controls and the bidirectional embeddings, overrides and isolates as
// "\xNN" or "\uNNNN". With keepLineBreaks, LF stays a line break.
QString VisibleControls(const QString& text, bool keepLineBreaks);

}  // namespace kalmo
