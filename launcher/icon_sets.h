#pragma once

#include "launcher/launcher_commands.h"

#include <QIcon>
#include <QString>

namespace pyrovane::launcher {

// The picture of a command in an icon set: 0 Default and 2 Flat are our own
// drawings, icons/default/<index>.svg and icons/flat/<index>.svg of the
// program folder; 1 Classic is the desktop theme's icon of the command's
// freedesktop name, the Default picture where the theme has none.
QIcon tileIcon(int set, const LauncherCommand& command, const QString& programFolder);

// The picture of a category button (0 Data .. 3 Disc Tools), the same in
// every set: icons/categories/<index>.svg.
QIcon categoryIcon(int category, const QString& programFolder);

} // namespace pyrovane::launcher
