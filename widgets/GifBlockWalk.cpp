/*
 * Scans GIF bytes block by block, checking each block's length against the data size before
 * stepping over it. ReadGifHeader fixes where the blocks begin. WalkGif keeps each graphic control
 * extension as pending and attaches it to the next image or plain-text block. The frame offsets it
 * returns feed BuildSingleFrameGif, which copies the header prefix and one frame's span and then
 * appends the trailer.
 */
#include "widgets/GifBlockWalk.h"

namespace kalmo {

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kApplicationLabel = 0xFF;
constexpr std::uint8_t kCommentLabel = 0xFE;
constexpr std::uint8_t kControlLabel = 0xF9;
constexpr std::uint8_t kPlainTextLabel = 0x01;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

// Fixed parts of each block, up to where its data sub-blocks (if any) begin.
constexpr std::size_t kScreenPrefix = 13;
// The application block is the introducer, the label, size byte 11 and 11 data bytes. The control
// block is the introducer, the label, size byte 4, four data bytes and its terminator, so it has
// no chain. The plain-text block is the introducer, the label, size byte 12 and 12 data bytes.
constexpr std::size_t kApplicationFixed = 14;
constexpr std::size_t kCommentFixed = 2;
constexpr std::size_t kControlFixed = 8;
constexpr std::size_t kPlainTextFixed = 15;
constexpr std::size_t kImageFixed = 11;  // descriptor (10) + LZW minimum code size

int Le16(const std::uint8_t* p) noexcept { return p[0] | (p[1] << 8); }

std::size_t ColourTableSize(std::uint8_t packed) noexcept {
    // The low three bits n give 2^(n+1) entries of 3 bytes each: packed 0x87 gives 3 * (2 << 7) =
    // 768 bytes.
    return (packed & 0x80) ? 3u * (std::size_t{2} << (packed & 0x07)) : 0;
}

// Length of the sub-block chain at `pos`, terminator included; 0 when the
// chain runs past the end, so the caller refuses the step.
std::size_t ChainLength(const std::uint8_t* data, std::size_t size, std::size_t pos) noexcept {
    std::size_t length = 0;
    for (;;) {
        if (pos + length >= size) return 0;
        const std::size_t block = data[pos + length];
        // Each size byte is followed by that many data bytes: sizes 2 then 0 give 3 + 1 = 4.
        length += block + 1;
        if (block == 0) return length;
    }
}

}  // namespace

GifHeader ReadGifHeader(const std::uint8_t* data, std::size_t size) noexcept {
    GifHeader header;
    if (data == nullptr || size < 3 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') {
        return header;
    }
    header.isGif = true;
    // The data is too short for the screen descriptor, so prefixSize 13 lies past size and
    // WalkGif's loop never runs.
    if (size < kScreenPrefix) {
        header.prefixSize = kScreenPrefix;
        return header;
    }
    header.screenWidth = Le16(data + 6);
    header.screenHeight = Le16(data + 8);
    header.hasGlobalTable = (data[10] & 0x80) != 0;
    header.globalTableSize = ColourTableSize(data[10]);
    header.backgroundIndex = data[11];
    header.prefixSize = kScreenPrefix + header.globalTableSize;
    const std::size_t entry = kScreenPrefix + 3u * static_cast<std::size_t>(header.backgroundIndex);
    // An entry is read only when it lies inside both the table and the data, so a background index
    // past a small table leaves backgroundRgb at 0.
    if (header.hasGlobalTable && entry + 3 <= header.prefixSize && entry + 3 <= size) {
        header.backgroundRgb =
            (std::uint32_t{data[entry]} << 16) | (std::uint32_t{data[entry + 1]} << 8) | data[entry + 2];
    }
    return header;
}

std::vector<GifFrameInfo> WalkGif(const std::uint8_t* data, std::size_t size, GifHeader* headerOut) {
    std::vector<GifFrameInfo> frames;
    const GifHeader header = ReadGifHeader(data, size);
    if (headerOut != nullptr) *headerOut = header;
    if (!header.isGif) return frames;

    std::size_t pos = header.prefixSize;
    bool haveControl = false;
    GifFrameInfo pending;  // the control extension waiting for its frame

    while (pos < size) {
        const std::uint8_t kind = data[pos];
        std::size_t length = 0;
        bool isFrame = false;
        bool plainText = false;

        if (kind == kTrailer) {
            break;
        } else if (kind == kImageSeparator) {
            if (pos + kImageFixed > size) break;
            // The packed byte at offset 9 adds the local colour table's size to the fixed 11 bytes
            // before the data chain starts.
            const std::size_t table = ColourTableSize(data[pos + 9]);
            const std::size_t chainAt = pos + kImageFixed + table;
            const std::size_t chain = chainAt < size ? ChainLength(data, size, chainAt) : 0;
            if (chain == 0) break;
            length = kImageFixed + table + chain;
            isFrame = true;
        } else if (kind == kExtensionIntroducer && pos + 1 < size) {
            const std::uint8_t label = data[pos + 1];
            std::size_t fixed = 0;
            bool chained = true;
            switch (label) {
                case kApplicationLabel: fixed = kApplicationFixed; break;
                case kCommentLabel: fixed = kCommentFixed; break;
                case kControlLabel:
                    fixed = kControlFixed;
                    chained = false;
                    break;
                case kPlainTextLabel:
                    fixed = kPlainTextFixed;
                    plainText = true;
                    break;
                default: break;
            }
            // An unknown extension label ends the walk, and so does a fixed part that runs past
            // the data.
            if (fixed == 0) break;
            if (pos + fixed > size) break;
            std::size_t chain = 0;
            if (chained) {
                chain = ChainLength(data, size, pos + fixed);
                if (chain == 0) break;
            }
            length = fixed + chain;
            // Only a plain-text extension counts as a frame. A control extension just replaces the
            // pending one, so of two in a row only the later is kept.
            isFrame = plainText;
            if (label == kControlLabel) {
                pending = GifFrameInfo{};
                pending.begin = pos;
                pending.delay = Le16(data + pos + 4);
                pending.disposal = (data[pos + 3] >> 2) & 0x07;
                haveControl = true;
            }
        } else {
            break;
        }

        if (isFrame) {
            // With a pending control the frame begins at that extension, so the span also takes in
            // any comment or application block lying between them.
            GifFrameInfo frame = haveControl ? pending : GifFrameInfo{};
            if (!haveControl) frame.begin = pos;
            frame.end = pos + length;
            // The plain-text grid rectangle sits after introducer, label and
            // block size; the image rectangle right after the separator.
            const std::size_t at = plainText ? pos + 3 : pos + 1;
            frame.left = Le16(data + at);
            frame.top = Le16(data + at + 2);
            frame.width = Le16(data + at + 4);
            frame.height = Le16(data + at + 6);
            frame.plainText = plainText;
            frames.push_back(frame);
            haveControl = false;
        }
        pos += length;
    }
    return frames;
}

std::vector<std::uint8_t> BuildSingleFrameGif(const std::uint8_t* data, std::size_t size, const GifHeader& header,
                                              const GifFrameInfo& frame) {
    std::vector<std::uint8_t> out;
    // Refuses spans that lie outside the data or overlap the header prefix, and returns an empty
    // result.
    if (data == nullptr || !header.isGif || header.prefixSize > size || frame.begin < header.prefixSize ||
        frame.begin >= frame.end || frame.end > size) {
        return out;
    }
    out.reserve(header.prefixSize + (frame.end - frame.begin) + 1);
    out.insert(out.end(), data, data + header.prefixSize);
    out.insert(out.end(), data + frame.begin, data + frame.end);
    out.push_back(kTrailer);
    return out;
}

}  // namespace kalmo
