// The pictures the key dialogs show, read from the program's resources. A
// picture that is missing or unreadable comes back null and its place stays
// empty: the dialogs work without their artwork.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace kalmo {

inline constexpr const char* kDialogEmblemPath = ":/kalmo/emblem_key.png";
inline constexpr const char* kPrivateKeyRowImagesPath = ":/kalmo/keys_private.png";
inline constexpr const char* kPublicKeyRowImagesPath = ":/kalmo/keys_public.png";
inline constexpr int kRowImageSize = 16;

// The emblem of the passphrase and recipient dialogs. A picture without an
// alpha channel gets the colour of its top-left pixel made transparent, so
// its background blends with the dialog's.
QPixmap LoadDialogEmblem(const QString& path = QString::fromLatin1(kDialogEmblemPath));

// A picture control showing the dialog emblem at its own size from the
// top-left corner (empty when the emblem is missing), for a layout to place.
QLabel* AddDialogEmblem(QWidget* parent);

// The first image of a strip of 16-pixel-wide row images, with white as the
// transparent colour.
QIcon LoadFirstRowImage(const QString& path);

}  // namespace kalmo
