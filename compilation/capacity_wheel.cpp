/*
 * Shows disc usage on a progress wheel; `full` changes only the colour, so the caller passes the
 * percentage to show in that case too.
 */
#include "compilation/capacity_wheel.h"

#include "compilation/model/disc_capacity.h"
#include "shell/progress_wheel.h"

namespace pyrovane::compilation {

void showWheelUsage(shell::TProgressWheel* wheel, int percent, bool full, const QString& hint,
                    shell::TColor discColor)
{
    wheel->setColorDoneMax(shell::toQColor(full ? FullWheelColor : discColor));
    wheel->setToolTip(hint);
    wheel->setPosition(percent);
}

} // namespace pyrovane::compilation
