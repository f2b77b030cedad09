// A picture said to hold a QR code of a public key: the PNG decoder and the
// code reader on any bytes, and what a code gives on to the key import's
// checks, as a pasted text goes.
#include <string_view>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "keys/KeyExchange.h"
#include "qr/QrCode.h"

namespace kalmo::fuzz {

void QrImage(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QrRead read = ReadQrPng(bytes);
    if (read.status != QrReadStatus::Read) {
        FuzzCheck(read.bytes.empty(), "a picture without a code gives nothing");
        return;
    }
    FuzzCheck(size <= kMaxQrPngBytes, "a picture read is within the bound");
    const KeyImport import = CheckKeyText(read.bytes);
    FuzzCheck(import.status != KeyImportStatus::Imported || read.bytes.find("PRIVATE KEY") == std::string::npos,
              "a code that holds a private key is never taken");
}

}  // namespace kalmo::fuzz
