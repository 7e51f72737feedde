#pragma once

#include <QString>

class QWidget;

namespace pyrovane::shell {

// Opens help/index.html of the program folder with the desktop's browser;
// when it is missing, warns (owned by owner, captioned "Pyrovane") that the
// help could not be found and the program must be reinstalled.
void ShowHelp(QWidget* owner, const QString& programFolder);

} // namespace pyrovane::shell
