#include "cipher/BodyDeflater.h"

#include "cipher/ParallelDeflate.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

// Output area of one deflate step: a piece of at most KalmoCipher::kMaxPiece
// bytes deflates into far less.
constexpr std::size_t kDeflateArea = 32768;

}  // namespace

BodyDeflater::BodyDeflater() = default;

BodyDeflater::~BodyDeflater() { Release(); }

bool BodyDeflater::Open(int level, int windowBits, int memoryLevel) {
    if (deflateInit2(&zs, level, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        zs = z_stream{};
        return false;
    }
    deflating = true;
    if (area.empty()) area.resize(kDeflateArea);
    return true;
}

void BodyDeflater::ReleaseStream() noexcept {
    if (deflating) deflateEnd(&zs);
    deflating = false;
    zs = z_stream{};  // zalloc/zfree null: zlib's default memory functions
    parallel.reset();
}

void BodyDeflater::Release() noexcept {
    ReleaseStream();
    SecureWipe(area.data(), area.size());
}

bool BodyDeflater::SwitchToParallel(unsigned threads) {
    auto next = std::make_unique<ParallelDeflate>(threads, 0, ParallelDeflate::kMessageTuning);
    // Every piece so far ended in a sync flush, so the stream ends on a byte
    // boundary with all its input consumed: the window holds the end of the
    // text and adler its check value.
    if (zs.total_out != 0) {
        std::uint8_t window[ParallelDeflate::kDictionaryBytes];
        uInt length = 0;
        const bool ok = deflateGetDictionary(&zs, window, &length) == Z_OK &&
                        next->ContinueStream(std::string_view(reinterpret_cast<const char*>(window), length),
                                             static_cast<std::uint32_t>(zs.adler));
        SecureWipe(window, sizeof window);
        if (!ok) return false;
    }
    ReleaseStream();
    parallel = std::move(next);
    return true;
}

bool BodyDeflater::Add(std::string_view text, bool final, std::string& out) {
    if (parallel) {
        std::string reason;
        const bool added = parallel->Add(text, final, out, reason);
        if (final || !added) ReleaseStream();
        return added;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = area.data();
    zs.avail_out = static_cast<uInt>(area.size());
    const int ret = deflate(&zs, final ? Z_FINISH : Z_SYNC_FLUSH);
    const std::size_t produced = area.size() - zs.avail_out;
    // A final step that did not reach the stream's end would lose the rest
    // of the stream when the compressor is ended below.
    if ((ret != Z_OK && ret != Z_STREAM_END) || (final && ret != Z_STREAM_END)) return false;
    if (final) ReleaseStream();
    // The area is written over by the next piece and wiped by Release.
    out.append(reinterpret_cast<const char*>(area.data()), produced);
    return true;
}

}  // namespace kalmo
