// QR codes of public key file texts, for the command line and the window
// alike: the text made into a code (libqrencode) and drawn as a PNG picture
// (libpng) or an SVG one, and a code read back from a picture (libpng to
// decode a PNG file, zxing-cpp to find and decode the code).
//
// A picture is outside input: a PNG file over kMaxQrPngBytes or of more
// than kMaxQrImageSide pixels a side is refused before any pixel is
// decoded, and a picture of a code gives its bytes and nothing more. What
// they hold is for the key import's checks (KeyExchange.h), exactly as a
// pasted text is. Pure functions apart from allocation; callable from any
// thread; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalmo {

inline constexpr std::size_t kMaxQrPngBytes = std::size_t{8} << 20;
inline constexpr int kMaxQrImageSide = 4096;
// The pixels of one module, and the modules of blank border around the code,
// in a PNG picture written here.
inline constexpr int kQrPngModulePixels = 6;
inline constexpr int kQrQuietModules = 4;

// The error-correction levels, the strongest first. A public key file of
// 4096 bits (about 850 bytes) fits one code at every level, High included;
// Medium (15 % of the code may be lost) is used, as it keeps the code
// smaller and easier for a camera to read.
enum class QrLevel { High, Quartile, Medium, Low };

// A code: side × side modules, row by row, true where dark.
struct QrMatrix {
    int side = 0;
    QrLevel level = QrLevel::Medium;
    std::vector<bool> dark;

    bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * side + x]; }
};

// The text as one code in byte mode, at Medium or, when it does not fit,
// Low; side 0 when it fits neither (over about 2.9 KB).
QrMatrix EncodeQr(std::string_view text, QrLevel first = QrLevel::Medium);

// A black-on-white 8-bit grey PNG of the code with its quiet zone; empty
// when the code is empty or the picture could not be made.
std::string QrPng(const QrMatrix& code, int modulePixels = kQrPngModulePixels);

// An SVG picture of the code with its quiet zone, one unit a module.
std::string QrSvg(const QrMatrix& code);

enum class QrReadStatus {
    Read,
    TooLarge,  // the file or the picture is over its bound
    NotPng,    // not a PNG picture libpng can decode
    NoCode,    // no QR code found in the picture
};

struct QrRead {
    QrReadStatus status = QrReadStatus::NoCode;
    std::string bytes;  // Read: the code's content, byte for byte
};

// A QR code in a PNG file's bytes.
QrRead ReadQrPng(std::string_view png);

// A QR code in a picture of 8-bit grey pixels (stride bytes a row).
QrRead ReadQrGrey(const std::uint8_t* pixels, int width, int height, int stride);

}  // namespace kalmo
