#pragma once

// Toolbar icons: the desktop theme's icon of a name where the theme has one,
// else the suite's own drawing of the same meaning (icons/default/<file>).

#include <QIcon>
#include <QString>

namespace pyrovane::shell {

// The suite's own icon icons/<set>/<file>; a null icon when there is none.
QIcon ownIcon(const QString& file, const QString& set = QStringLiteral("default"));

// The theme's `themeName` when the desktop theme has it, else ownIcon(file).
QIcon toolIcon(const QString& themeName, const QString& file);

} // namespace pyrovane::shell
