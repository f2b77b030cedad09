// The pieces the streaming road is made of (inside the road only): the input
// read into a window of fixed size, the output gathered into large writes,
// and the cleartext split into subject and text as it arrives.
//
// Each piece belongs to one run on one thread. Every buffer that held text
// is wiped before it is given back. Failures of the reader and the writer
// come back as false; nothing here throws but an allocation's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cipher/MessageSignature.h"
#include "road/Cleartext.h"
#include "road/Commands.h"

namespace kalmo {

// Output gathered into pieces of about kStreamPieceSize, so that the writer
// sees few large writes rather than one per chunk.
class Gather {
public:
    explicit Gather(const StreamWriter& write);
    ~Gather();
    Gather(const Gather&) = delete;
    Gather& operator=(const Gather&) = delete;

    // The bytes not yet written, for output built in place.
    std::string& Area() { return pending; }
    // Adds bytes, writing once a piece is full (a piece of that size or more
    // is written at once); false when a write failed.
    [[nodiscard]] bool Append(std::string_view bytes);
    // Writes what is pending; false when the write failed.
    [[nodiscard]] bool Flush();

private:
    const StreamWriter& write;
    std::string pending;
};

// The input in a buffer of fixed size: [lo, hi) is read but not yet used.
// When the room behind them runs short the unused bytes (a chunk at most) move
// to the front, so the buffer never grows and never leaves copies of the text
// in freed memory, and a reader that gives a byte at a time does not cost a
// move per byte.
class InputWindow {
public:
    // keep: the most unused bytes the caller lets pile up before it uses some.
    InputWindow(const StreamReader& read, std::size_t keep);
    ~InputWindow();
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    // Puts bytes ahead of anything read (the cleartext head); only before the
    // first read.
    void Prime(std::string_view bytes);
    // One read; false on a read error. Sets AtEnd when the reader is done.
    [[nodiscard]] bool More();
    std::size_t Size() const { return hi - lo; }
    std::string_view View() const { return {buf.data() + lo, hi - lo}; }
    void Drop(std::size_t n) { lo += n; }
    bool AtEnd() const { return atEnd; }

private:
    const StreamReader& read;
    std::string buf;
    std::size_t lo = 0;
    std::size_t hi = 0;
    bool atEnd = false;
};

// The cleartext after decryption, split as it arrives: the first line shown
// to the signature watch, the next two skipped, the fourth kept as the
// subject, the rest handed to the body (and the watch) as text. A head
// line longer than kMaxHeadLineBytes ends the split there: nothing more is
// taken, so a crafted head costs no more than the cap.
class CleartextSplitter {
public:
    explicit CleartextSplitter(Gather& body) : body(body) {}
    ~CleartextSplitter();
    CleartextSplitter(const CleartextSplitter&) = delete;
    CleartextSplitter& operator=(const CleartextSplitter&) = delete;

    // False when the body could not be written, or a head line is too long.
    [[nodiscard]] bool Feed(std::string_view piece);
    // All four head lines have ended: what follows (maybe nothing) is text.
    bool HasBody() const { return lineEnds == kCleartextHeadLines; }
    // The head line (1 to 4; 4 is the subject) that ran past the cap, or 0.
    int LineTooLong() const { return lineTooLong; }
    // Hands the subject over; the splitter keeps no copy.
    std::string TakeSubject();
    // The first line and the text went by it: it judges a signature.
    SignatureWatch& Signature() { return signature; }

private:
    Gather& body;
    std::string subject;
    std::string firstLine;  // until it has ended
    SignatureWatch signature;
    int lineEnds = 0;
    std::size_t lineBytes = 0;  // of the head line not yet ended
    int lineTooLong = 0;
};

}  // namespace kalmo
