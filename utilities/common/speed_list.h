#pragma once

// The write-speed list of the details and erase tools, rebuilt after every
// medium read: the engine's speeds from the highest down, or "52x" to "4x"
// (1x = 150 KB/s) without a medium. Filling and selecting it from code runs
// nothing (the list reacts to the user's choice only).

#include "compilation/burn/write_speeds.h"

namespace pyrovane::shell {
class ToolMainWindow;
}

namespace pyrovane::utilities {

// Fills the window's cb_WriteSpeed and its WriteSpeedUnit and selects entry
// 0, or the last entry when selectLast. Returns the list.
compilation::WriteSpeedList BuildSpeedList(shell::ToolMainWindow& window,
                                           const compilation::SpeedSource& source, bool selectLast);

} // namespace pyrovane::utilities
