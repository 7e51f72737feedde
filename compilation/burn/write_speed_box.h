#pragma once

// Fills a window's write-speed list after its recorder was read: the speeds
// the engine grants for the medium in the recorder, or the fixed list of a
// disc size when there is none, and the choice the speed settings make.

#include <functional>

namespace pyrovane::shell {
class ToolMainWindow;
}

namespace pyrovane::compilation {

// Reads sdk_NoDisc and the engine's speeds; sets WriteSpeedUnit and
// cb_WriteSpeed. `discIndex` picks the fixed list without a disc.
void refillWriteSpeeds(shell::ToolMainWindow& window, int discIndex);

// The drive change of the burning windows: the recorder chosen in cb_Drive
// becomes the burn device, its disc is read (`readDisc`) and the speed list
// refilled. Nothing happens while the list has no recorder.
void changeRecorder(shell::ToolMainWindow& window, const std::function<void()>& readDisc, int discIndex);

} // namespace pyrovane::compilation
