// A public key as a QR code, for another person's phone or camera to read,
// and a key taken from a picture of one.
//
// The dialog shows the code of the whole public key file text with the
// key's owner, address and fingerprint beside it, and saves it as a PNG or
// SVG picture. A picture read for a key (a file, or an image on the
// clipboard) gives its code's bytes to ImportKeyText, so that they meet
// exactly the checks and questions of a pasted text. GUI thread only.
#pragma once

#include <QDialog>
#include <string>

#include "qr/QrCode.h"

class QImage;

namespace kalmo {

class QrCodeDialog : public QDialog {
    Q_OBJECT
public:
    // keyText: owner and address; publicKeyText: the public key file text.
    QrCodeDialog(const std::string& keyText, const std::string& publicKeyText, const std::string& fingerprint,
                 std::string address, QWidget* parent = nullptr);

    // Writes the code to path as SVG when path ends in ".svg", else as PNG.
    // 0 or the errno.
    int SaveTo(const std::string& path) const;

    bool HasCode() const { return code.side > 0; }

private:
    void AskAndSave();

    QrMatrix code;
    std::string address;
};

// The key's code in a dialog; a text too long for one code is told instead.
void ShowQrCode(QWidget* parent, const std::string& keyText, const std::string& publicKeyText,
                const std::string& fingerprint, const std::string& address);

// Reads a QR code from the picture and imports what it holds into
// keyFolder; a picture without a code is told. The file written, or empty.
std::string ImportQrPicture(QWidget* parent, const QImage& picture, const std::string& keyFolder);

// The picture from the clipboard when it holds one (asked which, when a
// file would do as well), else from a file the user picks; then
// ImportQrPicture.
std::string ImportFromQrImage(QWidget* parent, const std::string& keyFolder);

inline constexpr const char* kQrCaption = "Public Key as QR Code";
inline constexpr const char* kQrExplanation =
    "Let the other person's phone or camera read this code, or save it as a picture and send it. Compare the "
    "fingerprint with them over another channel before they trust the key.";
inline constexpr const char* kQrSaveButton = "Save as picture…";
inline constexpr const char* kQrSaveFilter = "PNG picture (*.png);;SVG picture (*.svg)";
inline constexpr const char* kQrTooLong = "This public key is too long for one QR code.";
inline constexpr const char* kQrCannotSave = "Cannot save the picture ";
inline constexpr const char* kQrImportCaption = "Import from QR Image";
inline constexpr const char* kQrPictureFilter = "Pictures (*.png *.jpg *.jpeg *.bmp *.gif);;All files (*)";
inline constexpr const char* kQrNoCodeFound = "No QR code was found in the picture.";
inline constexpr const char* kQrPictureTooLarge = "The picture is larger than 4096 pixels a side.";
inline constexpr const char* kQrCannotReadPicture = "Cannot read the picture ";
inline constexpr const char* kQrSourceQuestion = "Where is the picture of the QR code?";
inline constexpr const char* kQrFromClipboardButton = "The image on the clipboard";
inline constexpr const char* kQrFromFileButton = "A picture file…";

}  // namespace kalmo
