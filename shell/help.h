#pragma once

#include <QString>

class QWidget;

namespace pyrovane::shell {

// Opens the running program's help page of the program folder with the
// desktop's browser (helpPageOf); when it is missing, warns (owned by owner,
// captioned "Pyrovane") that the help could not be found and the program
// must be reinstalled.
void ShowHelp(QWidget* owner, const QString& programFolder);

// help/<program>.html of the program folder when it exists, else
// help/index.html (the page of all programs).
QString helpPageOf(const QString& programFolder, const QString& program);

} // namespace pyrovane::shell
