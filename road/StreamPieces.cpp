/*
 * Holds the input, the output and the decrypted head of a streaming run. InputWindow keeps reader
 * bytes in a fixed buffer that the caller reads through View and Drop. Gather turns many small
 * outputs into few large writes. CleartextSplitter keeps the first and last head lines and sends
 * everything after the head to a Gather and the signature watch. Buffers that held text are wiped
 * on flush or destruction.
 */
#include "road/StreamPieces.h"

#include <algorithm>
#include <cstring>

#include "platform/Platform.h"

namespace kalmo {

// ------------------------------------------------------------------ Gather --

Gather::Gather(const StreamWriter& write) : write(write) { pending.reserve(kStreamPieceSize + kRoadChunkSize * 2); }

Gather::~Gather() { SecureWipe(pending); }

// Pending bytes are flushed first, so the writer still gets every byte in order.
bool Gather::Append(std::string_view bytes) {
    // A piece as large as a gathered one goes out as it is, without a copy.
    if (bytes.size() >= kStreamPieceSize) return Flush() && write(bytes);
    pending.append(bytes);
    // A write happens once pending reaches a full piece: 62000 pending plus a 4096-byte chunk
    // gives 66096, at least 65536, so it is flushed. Pending therefore stays below two pieces.
    return pending.size() < kStreamPieceSize || Flush();
}

bool Gather::Flush() {
    if (pending.empty()) return true;
    const bool written = write(pending);
    // The copy is wiped even when the write failed, so those bytes are gone either way.
    SecureWipe(pending.data(), pending.size());
    pending.clear();
    return written;
}

// ------------------------------------------------------------- InputWindow --

InputWindow::InputWindow(const StreamReader& read, std::size_t keep) : read(read), buf(keep + kStreamPieceSize, '\0') {}

InputWindow::~InputWindow() { SecureWipe(buf.data(), buf.size()); }

void InputWindow::Prime(std::string_view bytes) {
    if (buf.size() < bytes.size() + kStreamPieceSize) buf.resize(bytes.size() + kStreamPieceSize);
    std::memcpy(buf.data(), bytes.data(), bytes.size());
    hi = bytes.size();
}

bool InputWindow::More() {
    // Moves the bytes only when less than a quarter piece (16384 bytes) of room is left. A reader
    // that gives one byte per call then causes a move only now and then.
    if (lo > 0 && buf.size() - hi < kStreamPieceSize / 4) {
        std::memmove(buf.data(), buf.data() + lo, hi - lo);
        hi -= lo;
        lo = 0;
    }
    std::size_t got = 0;
    const std::size_t room = std::min(kStreamPieceSize, buf.size() - hi);
    if (!read(buf.data() + hi, room, got)) return false;
    got = std::min(got, room);
    hi += got;
    atEnd = got == 0;
    return true;
}

// ------------------------------------------------------- CleartextSplitter --

CleartextSplitter::~CleartextSplitter() {
    SecureWipe(subject);
    SecureWipe(firstLine);
}

bool CleartextSplitter::Feed(std::string_view piece) {
    if (lineTooLong != 0) return false;
    std::size_t at = 0;
    while (lineEnds < kCleartextHeadLines && at < piece.size()) {
        const std::size_t lf = piece.find('\n', at);
        const std::size_t stop = lf == std::string_view::npos ? piece.size() : lf;
        // lineBytes carries over from piece to piece, so a head line split across reads is
        // measured as a whole.
        lineBytes += stop - at;
        if (lineBytes > kMaxHeadLineBytes) {
            lineTooLong = lineEnds + 1;
            return false;
        }
        if (lineEnds == 0) firstLine.append(piece.substr(at, stop - at));
        if (lineEnds == kCleartextHeadLines - 1) subject.append(piece.substr(at, stop - at));
        // This piece has no line end left, so the current head line continues in the next piece.
        if (lf == std::string_view::npos) return true;
        if (lineEnds == 0) {
            signature.FirstLine(firstLine);
            SecureWipe(firstLine);
        }
        ++lineEnds;
        lineBytes = 0;
        at = lf + 1;
    }
    if (at >= piece.size()) return true;
    signature.Text(piece.substr(at));
    return body.Append(piece.substr(at));
}

std::string CleartextSplitter::TakeSubject() {
    std::string taken = std::move(subject);
    subject = std::string();
    return taken;
}

}  // namespace kalmo
