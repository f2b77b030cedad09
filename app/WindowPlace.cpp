/*
 * Opens the program's INI settings in the user scope anew on each call, and reads plain values
 * from them with a fallback for anything absent or malformed. It also places the main window from
 * saved geometry, or else sizes and centres it within the screen's free area.
 */
#include "app/WindowPlace.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include "app/AppTexts.h"

namespace kalmo {

QSettings ProgramSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
}

bool ProgramFlag(const char* key, bool otherwise) {
    const QString value = ProgramSettings().value(QString::fromLatin1(key)).toString();
    const QString opposite = otherwise ? QStringLiteral("false") : QStringLiteral("true");
    // Only the text opposite to `otherwise` changes the result. With otherwise true, "FALSE" gives
    // false, but "0", "no" or an empty value give true.
    return value.compare(opposite, Qt::CaseInsensitive) == 0 ? !otherwise : otherwise;
}

int ProgramWholeNumber(const char* key, int most, int otherwise) {
    bool whole = false;
    const int number = ProgramSettings().value(QString::fromLatin1(key)).toInt(&whole);
    // A failed conversion or an out-of-range number gives the fallback. For example, with `most`
    // 10 a stored "12" returns `otherwise`.
    return whole && number >= 0 && number <= most ? number : otherwise;
}

// Latin-1 keeps every byte as one character, so an address that is no
// UTF-8 comes back as it went in.
std::vector<std::string> ProgramByteList(const char* key, std::size_t most) {
    std::vector<std::string> values;
    const QVariant stored = ProgramSettings().value(QString::fromLatin1(key));
    // A single stored string becomes a one-item list through toStringList. Any other stored kind
    // yields an empty result.
    if (stored.typeId() != QMetaType::QStringList && stored.typeId() != QMetaType::QString) return values;
    for (const QString& value : stored.toStringList()) {
        // The check comes before the append, so at most `most` values are taken and `most` 0
        // returns nothing. Empty entries are skipped and do not count.
        if (values.size() == most) break;
        if (!value.isEmpty()) values.push_back(value.toLatin1().toStdString());
    }
    return values;
}

void SetProgramByteList(const char* key, const std::vector<std::string>& values) {
    QStringList stored;
    // The explicit size keeps every byte, including NULs, so the toLatin1 read above gives back
    // the same bytes.
    for (const std::string& value : values) stored << QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size()));
    SetProgramSetting(key, stored);
}

void SetProgramSetting(const char* key, const QVariant& value) {
    ProgramSettings().setValue(QString::fromLatin1(key), value);
}

namespace {

// The room the window manager's frame takes around the window, guessed
// before the window is shown from the style's title bar and frame.
QSize GuessedFrame(const QWidget& window) {
    const QStyle* style = window.style();
    // The frame width is doubled for the left and right sides. The title bar height is added only
    // to the vertical room.
    const int border = 2 * style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return QSize(border, border + style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
}

}  // namespace

void PlaceWindow(QWidget& window, QSize first) {
    const QByteArray saved = ProgramSettings().value(QString::fromLatin1(kSettingsGeometry)).toByteArray();
    // If the saved geometry is absent or fails to restore, the window gets the first-time
    // placement below.
    if (!saved.isEmpty() && window.restoreGeometry(saved)) return;
    const QScreen* shown = window.screen();
    if (shown == nullptr) return;
    const QRect free = shown->availableGeometry();
    const QSize frame = GuessedFrame(window);
    // For example, a 1000×700 free area with a guessed frame of 10×40 leaves room for 990×660. A
    // first size of 545×470 fits whole and gets the corner (222, 95) from the free area's origin.
    const QSize room = free.size() - frame;
    window.resize(first.boundedTo(room).expandedTo(window.minimumSize()));
    // If the minimum size exceeds the room, std::max pins the window to the free area's top-left
    // instead of a negative offset.
    const QPoint corner(free.x() + std::max(0, (room.width() - window.width()) / 2),
                        free.y() + std::max(0, (room.height() - window.height()) / 2));
    window.move(corner);
}

void RememberWindowPlace(const QWidget& window) {
    ProgramSettings().setValue(QString::fromLatin1(kSettingsGeometry), window.saveGeometry());
}

}  // namespace kalmo
