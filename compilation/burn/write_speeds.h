#pragma once

// The write-speed list of the recorder selection: with a disc, every distinct
// speed the engine grants from the highest down in steps of 1x; without one,
// a fixed list for the chosen disc size.

#include <QStringList>
#include <cstdint>
#include <functional>

namespace pyrovane::engine {
class TBurnEngine;
}

namespace pyrovane::compilation {

struct WriteSpeedList {
    QStringList items;
    uint32_t unit = 0; // WriteSpeedUnit: KB/s of one step
};

WriteSpeedList fixedWriteSpeeds(int discIndex);

// `maxSpeed` is the speed granted for the highest request (KB/s),
// `speedText` the engine's text of a speed ("16x"), and `grant` asks the
// engine for a speed and returns the speed it granted.
WriteSpeedList discWriteSpeeds(int maxSpeed, const std::function<QString(int)>& speedText,
                               const std::function<int(int)>& grant);

// Where a list's speeds come from: `grant` asks for a speed (KB/s, -1 the
// highest) and returns the one granted; `text` names a speed ("16x").
struct SpeedSource {
    std::function<int(int request)> grant;
    std::function<QString(int kbps)> text;
};
// The engine's speeds for the medium of its burn device.
SpeedSource engineSpeedSource(engine::TBurnEngine& sdk);

// The list after a medium read: the highest speed is asked for first; with
// a disc the granted speeds from it down (discWriteSpeeds), without one the
// fixed list of the disc size. The source is left at the last speed tried.
WriteSpeedList buildWriteSpeeds(bool noDisc, int discIndex, const SpeedSource& source);

// Which item is chosen: the last with the low-speed setting, else the
// second with the optimal-speed setting (the first when there is one only).
int chosenWriteSpeed(const WriteSpeedList& list, bool lowSpeed, bool optimalSpeed);

} // namespace pyrovane::compilation
