#include "utilities/common/speed_list.h"

#include "shell/tool_main_window.h"

#include <QComboBox>

namespace pyrovane::utilities {

compilation::WriteSpeedList BuildSpeedList(shell::ToolMainWindow& w, const compilation::SpeedSource& source,
                                           bool selectLast)
{
    const compilation::WriteSpeedList list = compilation::buildWriteSpeeds(w.sdk_NoDisc, 0, source);
    // A maximum without a whole factor gives no step: the one entry stands
    // for the maximum and the unit is not needed.
    if (list.unit > 0)
        w.WriteSpeedUnit = list.unit;
    w.cb_WriteSpeed->setUpdatesEnabled(false);
    w.cb_WriteSpeed->clear();
    w.cb_WriteSpeed->addItems(list.items);
    w.cb_WriteSpeed->setUpdatesEnabled(true);
    w.cb_WriteSpeed->setCurrentIndex(selectLast ? w.cb_WriteSpeed->count() - 1 : 0);
    return list;
}

} // namespace pyrovane::utilities
