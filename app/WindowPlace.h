// Where the main window goes: the size and place it had when it was last
// closed (QSettings, in the user's configuration directory), or, the first
// time, its first size shrunk to fit the screen's free area and centred
// there with its title bar on screen. Also the program's settings file
// itself, and the reading of its plain settings as the window's parts take
// them.
#pragma once

#include <QSettings>
#include <QSize>

#include <cstddef>
#include <string>
#include <vector>

class QWidget;

namespace kalmo {

// The program's settings file: $XDG_CONFIG_HOME/kalmoclipboard/kalmoclipboard.ini.
QSettings ProgramSettings();

// A yes-or-no setting of that file: a clear "true" or "false" (in any
// letter case) says which; anything else, absent included, is `otherwise`.
bool ProgramFlag(const char* key, bool otherwise);
// A whole-number setting from 0 to `most`; anything else is `otherwise`.
int ProgramWholeNumber(const char* key, int most, int otherwise);
// A list of byte strings (addresses), each kept byte for byte; empty when
// absent or of another kind. At most `most` of them are taken.
std::vector<std::string> ProgramByteList(const char* key, std::size_t most);
void SetProgramByteList(const char* key, const std::vector<std::string>& values);
void SetProgramSetting(const char* key, const QVariant& value);

// Restores the remembered place; else sizes the window to `first` (within
// the free area, never under its minimum) and centres it.
void PlaceWindow(QWidget& window, QSize first);

// Remembers the window's size and place for the next run.
void RememberWindowPlace(const QWidget& window);

}  // namespace kalmo
