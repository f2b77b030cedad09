/*
 * Turns text into a QR module grid and draws it as a PNG or SVG picture, and reads a code's bytes
 * back out of a picture. EncodeQr asks libqrencode for a code, at a fallback level if needed, and
 * copies it into a QrMatrix. QrPng and QrSvg both place every module kQrQuietModules further from
 * the edge to leave a blank border. ReadQrPng decodes a PNG to 8-bit grey with libpng after
 * checking its size, then hands the pixels to ReadQrGrey, which runs zxing-cpp limited to QR
 * codes.
 */
#include "qr/QrCode.h"

#include <png.h>
#include <qrencode.h>

// The text() of a result is UTF-8 then; only bytes() is used here.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <cstring>
#include <exception>
#include <memory>

namespace kalmo {

namespace {

// A value outside the four enumerators falls through to Medium.
QRecLevel LibraryLevel(QrLevel level) {
    switch (level) {
        case QrLevel::High: return QR_ECLEVEL_H;
        case QrLevel::Quartile: return QR_ECLEVEL_Q;
        case QrLevel::Medium: return QR_ECLEVEL_M;
        case QrLevel::Low: return QR_ECLEVEL_L;
    }
    return QR_ECLEVEL_M;
}

// Version 0 lets libqrencode choose the smallest version that holds the bytes. A failed encode
// returns side 0 with an empty dark vector.
QrMatrix EncodeAt(std::string_view text, QrLevel level) {
    QrMatrix code;
    code.level = level;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> made(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          LibraryLevel(level)),
        QRcode_free);
    if (!made || made->width <= 0) return code;
    code.side = made->width;
    code.dark.resize(static_cast<std::size_t>(code.side) * code.side);
    // libqrencode marks a dark module in bit 0 of each byte; the other bits are ignored here.
    for (std::size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (made->data[i] & 1) != 0;
    return code;
}

// The code with its quiet zone as grey pixels, modulePixels a module.
std::vector<std::uint8_t> Pixels(const QrMatrix& code, int modulePixels, int& side) {
    // With a 21-module code and 6 pixels a module, side is (21 + 8) × 6 = 174 pixels.
    side = (code.side + 2 * kQrQuietModules) * modulePixels;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side, 0xFF);
    for (int y = 0; y < code.side; ++y) {
        for (int x = 0; x < code.side; ++x) {
            if (!code.Dark(x, y)) continue;
            for (int dy = 0; dy < modulePixels; ++dy) {
                // For module row 0 and dy 0, the row starts at (0 + 4) × 6 × 174, the first pixel
                // row below the top quiet zone.
                const std::size_t row = static_cast<std::size_t>((y + kQrQuietModules) * modulePixels + dy) * side;
                std::memset(&pixels[row + (x + kQrQuietModules) * modulePixels], 0, modulePixels);
            }
        }
    }
    return pixels;
}

}  // namespace

QrMatrix EncodeQr(std::string_view text, QrLevel first) {
    // Texts over 8000 bytes are refused without encoding and give side 0.
    if (text.size() > 8000) return {};
    QrMatrix code = EncodeAt(text, first);
    // The retry goes straight to Low and skips the levels between, and it does not happen when
    // first is already Low.
    if (code.side == 0 && first != QrLevel::Low) code = EncodeAt(text, QrLevel::Low);
    return code;
}

std::string QrPng(const QrMatrix& code, int modulePixels) {
    if (code.side <= 0 || modulePixels <= 0) return {};
    int side = 0;
    const std::vector<std::uint8_t> pixels = Pixels(code, modulePixels, side);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the size needed; the second writes the
    // picture, and the resize keeps the bytes actually written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::string png(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

std::string QrSvg(const QrMatrix& code) {
    if (code.side <= 0) return {};
    // whole counts modules plus both borders, for example 21 + 8 = 29, so the viewBox and the mm
    // size both give one unit a module.
    const std::string whole = std::to_string(code.side + 2 * kQrQuietModules);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
        whole + " " + whole + "\" width=\"" + whole + "mm\" height=\"" + whole +
        "mm\" shape-rendering=\"crispEdges\">\n<rect width=\"" + whole + "\" height=\"" + whole +
        "\" fill=\"#fff\"/>\n<path fill=\"#000\" d=\"";
    for (int y = 0; y < code.side; ++y) {
        for (int x = 0; x < code.side; ++x) {
            if (!code.Dark(x, y)) continue;
            // Each dark module becomes its own closed unit square in the single path, shifted by
            // the quiet zone.
            svg += 'M';
            svg += std::to_string(x + kQrQuietModules);
            svg += ' ';
            svg += std::to_string(y + kQrQuietModules);
            svg += "h1v1h-1z";
        }
    }
    return svg + "\"/>\n</svg>\n";
}

QrRead ReadQrGrey(const std::uint8_t* pixels, int width, int height, int stride) {
    QrRead read;
    // Bad sizes are refused before any pixel is read, and the result is reported as TooLarge.
    if (width <= 0 || height <= 0 || width > kMaxQrImageSide || height > kMaxQrImageSide) {
        read.status = QrReadStatus::TooLarge;
        return read;
    }
    try {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        const ZXing::Result result =
            ZXing::ReadBarcode(ZXing::ImageView(pixels, width, height, ZXing::ImageFormat::Lum, stride), hints);
        // When nothing is found, status stays at its default, NoCode.
        if (!result.isValid()) return read;
        const ZXing::ByteArray& bytes = result.bytes();
        read.bytes.assign(bytes.begin(), bytes.end());
        read.status = QrReadStatus::Read;
    } catch (const std::exception&) {
        // Any exception thrown while decoding also ends as NoCode with no bytes.
        read = QrRead{};
    }
    return read;
}

QrRead ReadQrPng(std::string_view png) {
    QrRead read;
    // status is set before each check, so an early return already carries the reason for it.
    read.status = QrReadStatus::TooLarge;
    if (png.size() > kMaxQrPngBytes) return read;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    read.status = QrReadStatus::NotPng;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return read;
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(kMaxQrImageSide) ||
        image.height > static_cast<png_uint_32>(kMaxQrImageSide)) {
        png_image_free(&image);
        read.status = QrReadStatus::TooLarge;
        return read;
    }
    // libpng converts any colour type to one grey byte a pixel, which is what ReadQrGrey expects.
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A transparent picture is seen on white, as a screen shows it.
    const png_color white{0xFF, 0xFF, 0xFF};
    if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return read;
    }
    const int width = static_cast<int>(image.width);
    // With row stride 0, libpng packs the rows, so the stride equals the width.
    return ReadQrGrey(pixels.data(), width, static_cast<int>(image.height), width);
}

}  // namespace kalmo
