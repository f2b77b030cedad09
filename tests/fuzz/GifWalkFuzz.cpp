// GIF data from outside through the animated picture's block walk: every
// frame found lies inside the data, and cut out on its own it walks again as
// exactly that frame.
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "widgets/GifBlockWalk.h"

namespace kalmo::fuzz {

void GifWalk(const std::uint8_t* data, std::size_t size) {
    GifHeader header;
    const std::vector<GifFrameInfo> frames = WalkGif(data, size, &header);
    const GifHeader again = ReadGifHeader(data, size);
    // The walk and ReadGifHeader must agree on the header, since the frame checks below measure
    // from its prefixSize.
    FuzzCheck(header.isGif == again.isGif && header.prefixSize == again.prefixSize &&
                  header.backgroundRgb == again.backgroundRgb,
              "the walk reports the header ReadGifHeader reads");
    FuzzCheck(header.isGif || frames.empty(), "data that is not a GIF has no frame");

    // Each frame must begin at or after the prefix end or the previous frame's end, so frames
    // never overlap: with prefix 13 and a frame [13,40), the next must begin at 40 or later.
    std::size_t last = header.prefixSize;
    for (const GifFrameInfo& frame : frames) {
        FuzzCheck(last <= frame.begin && frame.begin < frame.end && frame.end <= size,
                  "frames lie in order inside the data");
        last = frame.end;
        FuzzCheck(frame.disposal >= 0 && frame.disposal <= 7, "disposal is a 3-bit method");

        const std::vector<std::uint8_t> single = BuildSingleFrameGif(data, size, header, frame);
        // The expected size is the prefix, the frame's bytes and one trailer byte 0x3B: prefix 13
        // and frame [13,40) give 41 bytes.
        FuzzCheck(single.size() == header.prefixSize + (frame.end - frame.begin) + 1 && single.back() == 0x3B,
                  "a cut-out frame is prefix, frame blocks and trailer");
        // The cut-out must walk as exactly one frame with the same fields and byte length; only
        // its offsets may differ.
        const std::vector<GifFrameInfo> alone = WalkGif(single.data(), single.size());
        FuzzCheck(alone.size() == 1, "a cut-out frame walks as one frame");
        const GifFrameInfo& f = alone.front();
        FuzzCheck(f.delay == frame.delay && f.disposal == frame.disposal && f.left == frame.left &&
                      f.top == frame.top && f.width == frame.width && f.height == frame.height &&
                      f.plainText == frame.plainText && f.end - f.begin == frame.end - frame.begin,
                  "a cut-out frame keeps its timing and place");
    }
}

}  // namespace kalmo::fuzz
