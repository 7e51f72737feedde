#pragma once

// Toolbar icons. Each toolbar button remembers which icon it shows: the
// desktop theme's name for it and the suite's own drawing of the same
// meaning (icons/default/<file>, flat variant icons/flat/<file>). The icon
// set ([Pyrovane] Icons, written by the launcher) then picks the image:
// 0 standard (our drawing), 1 classic (the desktop theme's icon where the
// theme has one, else ours), 2 modern (our flat drawing, else ours); any
// other value keeps the standard set.

#include <QIcon>
#include <QString>

class QAbstractButton;
class QWidget;

namespace pyrovane::shell {

// The suite's own icon icons/<set>/<file>; a null icon when there is none.
QIcon ownIcon(const QString& file, const QString& set = QStringLiteral("default"));

// The theme's `themeName` when the desktop theme has it, else ownIcon(file).
QIcon toolIcon(const QString& themeName, const QString& file);

// The icon of `set` for the pair (themeName, file), as described above.
QIcon iconOfSet(int set, const QString& themeName, const QString& file);

// Edge of a toolbar icon of `set` in pixels: 24 on a screen of at most 150
// pixels per inch; above that 32 for the classic set and 48 for the others.
int toolbarIconEdge(int set, double dotsPerInch);

// Makes `button` remember its icon pair and gives it the standard icon.
void setToolbarIcon(QAbstractButton* button, const QString& themeName, const QString& file);

// Gives every button under `root` that remembers an icon pair that pair's
// icon of `set`, `edge` pixels square. Other buttons are left alone.
void applyIconSet(QWidget* root, int set, int edge);

} // namespace pyrovane::shell
