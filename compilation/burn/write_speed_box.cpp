#include "compilation/burn/write_speed_box.h"

#include "compilation/burn/write_speeds.h"
#include "shell/tool_main_window.h"

#include <QComboBox>

namespace pyrovane::compilation {

void refillWriteSpeeds(shell::ToolMainWindow& w, int discIndex)
{
    const WriteSpeedList list = buildWriteSpeeds(w.sdk_NoDisc, discIndex, engineSpeedSource(*w.sdk_Burner));
    w.WriteSpeedUnit = list.unit;
    w.cb_WriteSpeed->clear();
    w.cb_WriteSpeed->addItems(list.items);
    w.cb_WriteSpeed->setCurrentIndex(chosenWriteSpeed(list, w.bool_LowSpeed, w.bool_OptimalSpeed));
}

} // namespace pyrovane::compilation
