// The GIF89a block walk: finds the frames of an animated GIF and cuts each
// one out as a stand-alone single-frame GIF that an ordinary image decoder
// can read. Pure byte work, no Qt, so it can be fed hostile data directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalmo {

// What the first 13 bytes and the global colour table say.
struct GifHeader {
    bool isGif = false;   // data begins with "GIF" (version not checked)
    int screenWidth = 0;  // logical screen, 16-bit little-endian at 6 and 8
    int screenHeight = 0;
    bool hasGlobalTable = false;
    std::size_t globalTableSize = 0;  // bytes: 3 * 2^(n+1), 0 without a table
    int backgroundIndex = 0;          // into the global table
    std::uint32_t backgroundRgb = 0;  // that entry as 0xRRGGBB, 0 without a table
    std::size_t prefixSize = 0;       // 13 + globalTableSize: where the blocks begin
};

// One frame: an image descriptor or a plain-text extension, together with the
// graphic control extension in front of it if there is one.
struct GifFrameInfo {
    std::size_t begin = 0;  // offset of the control extension, else of the frame block
    std::size_t end = 0;    // one past the frame's last data sub-block
    int delay = -1;         // hundredths of a second; -1 without a control extension
    int disposal = 0;       // 0..7, bits 2-4 of the extension's packed byte
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool plainText = false;  // a plain-text extension rather than an image
};

// Reads the header. isGif is false for data not beginning with "GIF"; a GIF
// too short to hold its screen descriptor and global table still reports
// isGif but has prefixSize past the end, so the walk finds no frame.
GifHeader ReadGifHeader(const std::uint8_t* data, std::size_t size) noexcept;

// Walks the blocks after the header and returns the frames in order. The walk
// ends at the trailer, at an unknown block byte, or at the first block that
// would run past the end of the data, so a damaged GIF yields the frames that
// come before the damage. Non-GIF data yields no frame. When `header` is given
// it receives ReadGifHeader's result.
std::vector<GifFrameInfo> WalkGif(const std::uint8_t* data, std::size_t size, GifHeader* header = nullptr);

// A stand-alone GIF of one frame: the header, screen descriptor and global
// table of the original, the frame's blocks, and the trailer byte 0x3B.
// Empty if the frame does not lie within the data.
std::vector<std::uint8_t> BuildSingleFrameGif(const std::uint8_t* data, std::size_t size, const GifHeader& header,
                                              const GifFrameInfo& frame);

}  // namespace kalmo
