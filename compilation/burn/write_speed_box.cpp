/*
 * Switches the burn device and rebuilds the speed box from what the engine then reports, so the
 * device has to be set and its disc read before the refill.
 */
#include "compilation/burn/write_speed_box.h"

#include "compilation/burn/write_speeds.h"
#include "engine/burn_engine.h"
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

void changeRecorder(shell::ToolMainWindow& w, const std::function<void()>& readDisc, int discIndex)
{
    if (w.sdk_Burner == nullptr || w.cb_Drive->count() == 0)
        return;
    // Engine devices count from 1 and combo items from 0: the first item, index 0, selects device
    // 1.
    w.sdk_Burner->SetBurnDevice(w.cb_Drive->currentIndex() + 1);
    readDisc();
    refillWriteSpeeds(w, discIndex);
}

} // namespace pyrovane::compilation
