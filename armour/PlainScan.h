// The scan that lets a clean armoured body pass its line cleaner at little
// cost: how far a text is "plain", that is made only of the Base64 alphabet,
// "=", LF, and CR followed by LF (the bytes no line of a clean block needs
// cleaned), with the line ends counted on the way. Used by LineCleaner.
//
// The scan runs 32 bytes at a time where the processor has AVX2, 16 at a time
// on any other x86-64, a byte at a time elsewhere; all give the same answer.
// Pure and thread-safe: nothing here allocates or fails.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalmo {

struct PlainScan {
    std::size_t size = 0;  // plain bytes at the front of the text
    std::size_t lfs = 0;   // LFs among them
    std::size_t crs = 0;   // CRs among them (each followed by its LF)
};

// The plain front of text, with the fastest scan this processor has.
PlainScan ScanPlain(std::string_view text) noexcept;

// The same with a chosen scan, for tests that compare them: a byte at a time,
// 16 or 32 at a time. False when this build or processor lacks it.
enum class PlainScanWidth { Byte, Vector16, Vector32 };
[[nodiscard]] bool ScanPlainWith(PlainScanWidth width, std::string_view text, PlainScan& scan) noexcept;

}  // namespace kalmo
