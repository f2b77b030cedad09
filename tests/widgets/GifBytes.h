// Builds small GIF files byte by byte, so tests can craft exactly the frames
// they need (delays, disposal methods, transparency, offsets, damage).
#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kalmo::test {

class GifBytes {
public:
    // Header and logical screen. tableBits < 0: no global table; otherwise a
    // table of 2^(tableBits+1) entries: red, green, blue, white, then black.
    GifBytes& Header(int width, int height, int tableBits = 1, int backgroundIndex = 0) {
        Append("GIF89a");
        Le16(width);
        Le16(height);
        const bool table = tableBits >= 0;
        bytes.push_back(static_cast<std::uint8_t>((table ? 0x80 | tableBits : 0) | 0x70));
        bytes.push_back(static_cast<std::uint8_t>(backgroundIndex));
        bytes.push_back(0);  // aspect ratio
        if (table) ColourTable(tableBits);
        return *this;
    }

    // transparent >= 0 makes that colour index transparent in the frame.
    GifBytes& Control(int delay, int disposal, int transparent = -1) {
        bytes.insert(bytes.end(), {0x21, 0xF9, 0x04});
        bytes.push_back(static_cast<std::uint8_t>(((disposal & 7) << 2) | (transparent >= 0 ? 1 : 0)));
        Le16(delay);
        bytes.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
        bytes.push_back(0x00);
        return *this;
    }

    GifBytes& Looping() {
        bytes.insert(bytes.end(), {0x21, 0xFF, 0x0B});
        Append("NETSCAPE2.0");
        bytes.insert(bytes.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
        return *this;
    }

    // An image of one colour index. localTableBits >= 0 adds a local table.
    GifBytes& Image(int left, int top, int width, int height, int colourIndex, int localTableBits = -1) {
        bytes.push_back(0x2C);
        Le16(left);
        Le16(top);
        Le16(width);
        Le16(height);
        bytes.push_back(static_cast<std::uint8_t>(localTableBits >= 0 ? 0x80 | localTableBits : 0));
        if (localTableBits >= 0) ColourTable(localTableBits);
        const int codeSize = 2;  // colour indices 0..3; clear 4, end 5, codes 3 bits wide
        bytes.push_back(codeSize);
        SubBlocks(Lzw(width * height, colourIndex));
        return *this;
    }

    GifBytes& Trailer() {
        bytes.push_back(0x3B);
        return *this;
    }

    QByteArray ToByteArray() const {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }

    std::vector<std::uint8_t> bytes;

private:
    void Append(const char* s) {
        while (*s) bytes.push_back(static_cast<std::uint8_t>(*s++));
    }
    void Le16(int v) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    void ColourTable(int bits) {
        static const std::uint8_t kColours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (int i = 0; i < (2 << bits); ++i) {
            if (i < 4)
                bytes.insert(bytes.end(), kColours[i], kColours[i] + 3);
            else
                bytes.insert(bytes.end(), {0, 0, 0});
        }
    }
    void SubBlocks(const QByteArray& data) {
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - at);
            bytes.push_back(static_cast<std::uint8_t>(n));
            bytes.insert(bytes.end(), data.begin() + at, data.begin() + at + n);
        }
        bytes.push_back(0);
    }
    // Every pixel as a literal after a clear code, so the code width never
    // grows past 3 bits and no dictionary is needed.
    static QByteArray Lzw(int pixels, int index) {
        QByteArray out;
        std::uint32_t acc = 0;
        int bits = 0;
        auto put = [&](int code) {
            acc |= static_cast<std::uint32_t>(code) << bits;
            bits += 3;
            while (bits >= 8) {
                out.append(static_cast<char>(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int i = 0; i < pixels; ++i) {
            put(4);
            put(index);
        }
        put(5);
        if (bits > 0) out.append(static_cast<char>(acc & 0xFF));
        return out;
    }
};

}  // namespace kalmo::test
