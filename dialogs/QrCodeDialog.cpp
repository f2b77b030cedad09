/*
 * Shows a public key as a QR code and lets it be saved as PNG or SVG. It also reads a QR code from
 * a picture, taken from the clipboard or a file, to import a key. QrCodeDialog encodes the text
 * once into its code member. QrView paints that code by reference, and SaveTo writes it out. On
 * import, ReadPicture bounds the image size, ImportQrPicture converts to greyscale and decodes,
 * and any decoded bytes go to ImportKeyText. Failures are reported through Tell and give back an
 * empty string.
 */
#include "dialogs/QrCodeDialog.h"

#include <algorithm>
#include <cstring>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/KeyImportPrompt.h"
#include "platform/Platform.h"

namespace kalmo {

namespace {

// Plain text format, so paths and messages are never read as markup.
void Tell(QWidget* parent, const char* caption, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(caption), QString::fromStdString(text), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The code with its quiet zone, drawn as large as the room the layout gives
// it allows in whole device pixels a module, so that every module stays
// sharp. It asks for modules a quarter of a text line wide, and makes do
// with two pixels each on a small screen at a large scale.
class QrView : public QWidget {
public:
    // Holds a reference to the dialog's code member, so this view must not outlive the dialog that
    // owns that matrix.
    QrView(const QrMatrix& code_, QWidget* parent) : QWidget(parent), code(code_) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return Square(std::max(2, fontMetrics().height() / 4)); }
    QSize minimumSizeHint() const override { return Square(2); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const int modules = code.side + 2 * kQrQuietModules;
        const qreal ratio = devicePixelRatioF();
        // Whole device pixels a module; the picture centred in the room.
        const int pixels = std::max(1, static_cast<int>(std::min(width(), height()) * ratio) / modules);
        const qreal module = pixels / ratio;
        // The origin skips the quiet zone, which is left as the white fill.
        const QPointF origin((width() - module * modules) / 2 + module * kQrQuietModules,
                             (height() - module * modules) / 2 + module * kQrQuietModules);
        for (int y = 0; y < code.side; ++y)
            for (int x = 0; x < code.side; ++x)
                if (code.Dark(x, y))
                    painter.fillRect(QRectF(origin + QPointF(x * module, y * module), QSizeF(module, module)),
                                     Qt::black);
    }

private:
    QSize Square(int module) const {
        const int side = (code.side + 2 * kQrQuietModules) * module;
        return QSize(side, side);
    }
    const QrMatrix& code;
};

// The fingerprint in two halves of eight groups.
QString TwoLines(const std::string& fingerprint) {
    // The character at index half is dropped. "AAAA BBBB" has half 4, giving "AAAA" and "BBBB".
    // The min keeps an empty fingerprint from going out of range.
    const std::size_t half = fingerprint.size() / 2;
    return QString::fromStdString(fingerprint.substr(0, half)) + QLatin1Char('\n') +
           QString::fromStdString(fingerprint.substr(std::min(half + 1, fingerprint.size())));
}

}  // namespace

QrCodeDialog::QrCodeDialog(const std::string& keyText, const std::string& publicKeyText, const std::string& fingerprint,
                           std::string address_, QWidget* parent)
    : QDialog(parent), code(EncodeQr(publicKeyText)), address(std::move(address_)) {
    setWindowTitle(QString::fromLatin1(kQrCaption));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* picture = new QrView(code, this);
    picture->setObjectName(QStringLiteral("qrPicture"));
    column->addWidget(picture, 1);
    for (const QString& line : {QString::fromStdString(keyText), TwoLines(fingerprint)}) {
        auto* label = new QLabel(line, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    auto* explanation = new QLabel(QString::fromLatin1(kQrExplanation), this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* save = buttons->addButton(QString::fromUtf8(kQrSaveButton), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveQr"));
    // With no code there is nothing to save.
    save->setEnabled(HasCode());
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QrCodeDialog::AskAndSave);
}

int QrCodeDialog::SaveTo(const std::string& path) const {
    // The suffix check ignores case, so ".SVG" also writes SVG. Anything else writes PNG.
    const bool svg = path.size() >= 4 && QString::fromStdString(path.substr(path.size() - 4)).toLower() == ".svg";
    const std::string bytes = svg ? QrSvg(code) : QrPng(code);
    // An empty encoding is reported as ENOMEM. Otherwise the result is the placement's error
    // number, 0 on success.
    if (bytes.empty()) return ENOMEM;
    return PlaceFileAtomically(path, bytes, 0644, FilePlacing::Replace);
}

void QrCodeDialog::AskAndSave() {
    QString filter;
    QString path =
        QFileDialog::getSaveFileName(this, QString::fromLatin1(kQrCaption), QString::fromStdString(address + ".png"),
                                     QString::fromLatin1(kQrSaveFilter), &filter);
    if (path.isEmpty()) return;
    // A name typed without a suffix gets one from the chosen filter.
    if (QFileInfo(path).suffix().isEmpty()) path += filter.contains(QLatin1String("svg")) ? ".svg" : ".png";
    if (const int error = SaveTo(path.toStdString()); error != 0)
        Tell(this, kQrCaption, kQrCannotSave + path.toStdString() + ": " + std::strerror(error));
}

void ShowQrCode(QWidget* parent, const std::string& keyText, const std::string& publicKeyText,
                const std::string& fingerprint, const std::string& address) {
    QrCodeDialog dialog(keyText, publicKeyText, fingerprint, address, parent);
    // When the text could not be encoded, only the too-long message is shown, not an empty dialog.
    if (!dialog.HasCode()) {
        Tell(parent, kQrCaption, kQrTooLong);
        return;
    }
    dialog.exec();
}

std::string ImportQrPicture(QWidget* parent, const QImage& picture, const std::string& keyFolder) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // bytesPerLine is passed as the row stride because image rows may be padded. A null conversion
    // skips the reader.
    const QrRead read = grey.isNull() ? QrRead{}
                                      : ReadQrGrey(grey.constBits(), grey.width(), grey.height(),
                                                   static_cast<int>(grey.bytesPerLine()));
    if (read.status != QrReadStatus::Read) {
        Tell(parent, kQrImportCaption, read.status == QrReadStatus::TooLarge ? kQrPictureTooLarge : kQrNoCodeFound);
        return {};
    }
    return ImportKeyText(parent, read.bytes, keyFolder);
}

namespace {

// The picture of the file at path, refused before decoding when over the bound.
bool ReadPicture(QWidget* parent, const QString& path, QImage& picture) {
    QImageReader reader(path);
    const QSize size = reader.size();
    // reader.size() comes from the file header, so oversized pictures are refused before any
    // pixels are decoded.
    if (size.width() > kMaxQrImageSide || size.height() > kMaxQrImageSide) {
        Tell(parent, kQrImportCaption, kQrPictureTooLarge);
        return false;
    }
    if (!reader.read(&picture)) {
        Tell(parent, kQrImportCaption, kQrCannotReadPicture + path.toStdString());
        return false;
    }
    return true;
}

}  // namespace

std::string ImportFromQrImage(QWidget* parent, const std::string& keyFolder) {
    // If the clipboard holds an image, the user chooses between it and a file. Cancel or closing
    // the box returns empty, and the file button falls through to the file dialog.
    const QImage onClipboard = QGuiApplication::clipboard()->image();
    if (!onClipboard.isNull()) {
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(kQrImportCaption),
                        QString::fromLatin1(kQrSourceQuestion), QMessageBox::Cancel, parent);
        QAbstractButton* clipboard =
            box.addButton(QString::fromLatin1(kQrFromClipboardButton), QMessageBox::AcceptRole);
        QAbstractButton* file = box.addButton(QString::fromUtf8(kQrFromFileButton), QMessageBox::AcceptRole);
        box.exec();
        if (box.clickedButton() == clipboard) return ImportQrPicture(parent, onClipboard, keyFolder);
        if (box.clickedButton() != file) return {};
    }
    const QString path = QFileDialog::getOpenFileName(parent, QString::fromLatin1(kQrImportCaption), QString(),
                                                      QString::fromLatin1(kQrPictureFilter));
    QImage picture;
    if (path.isEmpty() || !ReadPicture(parent, path, picture)) return {};
    return ImportQrPicture(parent, picture, keyFolder);
}

}  // namespace kalmo
