#pragma once

// The capacity wheel of the burning windows after a count: filled to the
// per cent of the disc in use (the hint says it) in the user's colour, or
// full in red when the compilation does not fit.

#include "shell/log_view.h"

#include <QString>

namespace pyrovane::shell {
class TProgressWheel;
}

namespace pyrovane::compilation {

void showWheelUsage(shell::TProgressWheel* wheel, int percent, bool full, const QString& hint,
                    shell::TColor discColor);

} // namespace pyrovane::compilation
