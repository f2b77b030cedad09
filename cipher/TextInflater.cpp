#include "cipher/TextInflater.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Platform.h"

namespace kalmo {

namespace {

// A piece with less room than this goes on before inflate writes again:
// zlib's fast loop needs a few hundred bytes of room, and short writes would
// cost a call each.
constexpr std::size_t kMinRoom = 4096;

}  // namespace

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------

TextPiece::TextPiece() : bytes(std::make_unique_for_overwrite<char[]>(kTextPiece)) {}

TextPiece::~TextPiece() {
    if (bytes) SecureWipe(bytes.get(), kTextPiece);
}

TextPiece& TextPiece::operator=(TextPiece&& other) noexcept {
    if (this != &other) {
        if (bytes) SecureWipe(bytes.get(), kTextPiece);
        bytes = std::move(other.bytes);
        size = other.size;
        other.size = 0;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

TextInflater::~TextInflater() { Release(); }

bool TextInflater::Open(int windowBits) {
    if (inflateInit2(&zs, windowBits) != Z_OK) {
        zs = z_stream{};
        return false;
    }
    open = true;
    if (!piece.bytes) piece = TextPiece();
    return true;
}

void TextInflater::Release() noexcept {
    if (open) inflateEnd(&zs);
    open = false;
    zs = z_stream{};  // zalloc/zfree null: zlib's default memory functions
    ended = false;
    cutAtNul = false;
    streamBytes = 0;
    produced = 0;
    if (piece.bytes) SecureWipe(piece.bytes.get(), kTextPiece);
    piece.size = 0;
}

bool TextInflater::Flush(const PieceOut& out) { return piece.size == 0 || out(piece); }

// ---------------------------------------------------------------------------
// Runs and spans
// ---------------------------------------------------------------------------

InflateOutcome TextInflater::Run(const std::uint8_t* run, std::size_t bytes, bool final, const PieceOut& out,
                                 std::size_t& used) {
    used = bytes;
    for (std::size_t at = 0; at < bytes && !Ended();) {
        const std::size_t span = std::min(kSpan, bytes - at);
        const InflateOutcome outcome = Span(run + at, span, final && at + span == bytes, out);
        if (outcome == InflateOutcome::Damaged) {
            const auto consumed = static_cast<std::size_t>(zs.next_in - run);
            used = std::min(bytes, (consumed + kBlockSize - 1) / kBlockSize * kBlockSize);
            piece.size = 0;
        }
        if (outcome != InflateOutcome::Ok) return outcome;
        at += span;
    }
    return InflateOutcome::Ok;
}

// zlib gives the same bytes however its input is cut, so inflating the span
// whole gives the steps' text unless a step's output holds a NUL. Text up to
// the first NUL is the same either way, and already out or in the piece; from
// there the span is redone step by step.
InflateOutcome TextInflater::Span(const std::uint8_t* in, std::size_t n, bool last, const PieceOut& out) {
    z_stream saved{};
    if (inflateCopy(&saved, &zs) != Z_OK) return Steps(in, n, last, out, produced);
    const std::uint64_t mark = produced;
    std::uint64_t nulAt = 0;
    bool nul = false;
    const InflateOutcome outcome = Whole(in, n, last, out, nulAt, nul);
    if (!nul || outcome != InflateOutcome::Ok) {
        inflateEnd(&saved);
        return outcome;
    }
    inflateEnd(&zs);
    const int restored = inflateCopy(&zs, &saved);
    inflateEnd(&saved);
    if (restored != Z_OK) {
        zs = z_stream{};
        open = false;
        throw std::bad_alloc();
    }
    ended = false;
    produced = mark;
    return Steps(in, n, last, out, nulAt);
}

InflateOutcome TextInflater::Whole(const std::uint8_t* in, std::size_t n, bool last, const PieceOut& out,
                                   std::uint64_t& nulAt, bool& nul) {
    const std::size_t bulk = last ? n - kBlockSize : n;
    InflateOutcome outcome = Feed(in, bulk, Z_NO_FLUSH, out, nulAt, nul);
    if (outcome == InflateOutcome::Ok && !nul && last && !Ended())
        outcome = Feed(in + bulk, kBlockSize, Z_FINISH, out, nulAt, nul);
    return outcome;
}

// Feeds n bytes to inflate and keeps what comes out, up to the first NUL
// (nul set, nulAt its place in the output).
InflateOutcome TextInflater::Feed(const std::uint8_t* in, std::size_t n, int flush, const PieceOut& out,
                                  std::uint64_t& nulAt, bool& nul) {
    if (n == 0 || Ended()) return InflateOutcome::Ok;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
        Output fresh;
        if (const InflateOutcome outcome = Pull(flush, out, fresh); outcome != InflateOutcome::Ok) return outcome;
        if (const void* z = std::memchr(fresh.at, 0, fresh.size)) {
            const auto clean = static_cast<std::size_t>(static_cast<const char*>(z) - fresh.at);
            piece.size += clean;
            nulAt = produced - fresh.size + clean;
            nul = true;
            return InflateOutcome::Ok;
        }
        piece.size += fresh.size;
        if (fresh.done) return InflateOutcome::Ok;
    }
}

// ---------------------------------------------------------------------------
// Block by block
// ---------------------------------------------------------------------------

InflateOutcome TextInflater::Steps(const std::uint8_t* in, std::size_t n, bool last, const PieceOut& out,
                                   std::uint64_t passOver) {
    const std::size_t blocks = n / kBlockSize;
    for (std::size_t b = 0; b < blocks && !Ended(); ++b) {
        // The final run's last block asks zlib to finish.
        const int flush = (last && b + 1 == blocks) ? Z_FINISH : Z_NO_FLUSH;
        const InflateOutcome outcome = Step(in + b * kBlockSize, flush, out, passOver);
        if (outcome != InflateOutcome::Ok) return outcome;
    }
    return InflateOutcome::Ok;
}

// One block's step: its output up to passOver is in hand already; the rest
// is kept up to the step's first NUL.
InflateOutcome TextInflater::Step(const std::uint8_t* in, int flush, const PieceOut& out, std::uint64_t passOver) {
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(kBlockSize);
    bool cut = false;
    for (;;) {
        Output fresh;
        if (const InflateOutcome outcome = Pull(flush, out, fresh); outcome != InflateOutcome::Ok) return outcome;
        const std::uint64_t start = produced - fresh.size;
        const std::size_t skip =
            start < passOver ? static_cast<std::size_t>(std::min<std::uint64_t>(fresh.size, passOver - start)) : 0;
        std::size_t keep = cut ? 0 : fresh.size - skip;
        if (keep > 0) {
            if (const void* z = std::memchr(fresh.at + skip, 0, keep)) {
                keep = static_cast<std::size_t>(static_cast<const char*>(z) - (fresh.at + skip));
                cut = true;
                cutAtNul = true;
            }
            if (skip > 0) std::memmove(fresh.at, fresh.at + skip, keep);
            piece.size += keep;
        }
        if (fresh.done) return InflateOutcome::Ok;
    }
}

// ---------------------------------------------------------------------------
// One call of inflate
// ---------------------------------------------------------------------------

// Makes room in the piece (handing it on when it is nearly full) and calls
// inflate once: fresh is what that call wrote behind the piece's text.
InflateOutcome TextInflater::Pull(int flush, const PieceOut& out, Output& fresh) {
    if (kTextPiece - piece.size < kMinRoom && !out(piece)) return InflateOutcome::Refused;
    const Pumped pumped = Pump(flush, fresh.size);
    if (pumped == Pumped::Damaged) return InflateOutcome::Damaged;
    fresh.at = piece.bytes.get() + piece.size;
    fresh.done = pumped == Pumped::Done;
    return InflateOutcome::Ok;
}

// Calls inflate once on the input set in zs, writing into the room left in
// the piece. More: call again; Done: the input is used up (or the stream
// ended); Damaged: zlib refused the stream.
TextInflater::Pumped TextInflater::Pump(int flush, std::size_t& wrote) {
    const std::size_t room = kTextPiece - piece.size;
    zs.next_out = reinterpret_cast<Bytef*>(piece.bytes.get() + piece.size);
    zs.avail_out = static_cast<uInt>(room);
    const int ret = inflate(&zs, flush);
    wrote = room - zs.avail_out;
    produced += wrote;
    if (ret == Z_STREAM_END) {
        streamBytes.store(zs.total_in, std::memory_order_relaxed);
        ended = true;
        return Pumped::Done;
    }
    // Z_FINISH reports a full output area as an error: only a pause.
    if (ret == Z_BUF_ERROR && zs.avail_out == 0) return Pumped::More;
    // Input used up exactly as the area filled: nothing was left.
    if (ret == Z_BUF_ERROR && flush == Z_NO_FLUSH && zs.avail_in == 0 && wrote == 0) return Pumped::Done;
    if (ret != Z_OK) return Pumped::Damaged;
    if (zs.avail_in == 0 && zs.avail_out != 0) return Pumped::Done;
    return Pumped::More;
}

}  // namespace kalmo
