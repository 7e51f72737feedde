#pragma once

// The write-speed list of the recorder selection: with a disc, every distinct
// speed the engine grants from the highest down in steps of 1x; without one,
// a fixed list for the chosen disc size.

#include <QStringList>
#include <cstdint>
#include <functional>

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

// Which item is chosen: the last with the low-speed setting, else the
// second with the optimal-speed setting (the first when there is one only).
int chosenWriteSpeed(const WriteSpeedList& list, bool lowSpeed, bool optimalSpeed);

} // namespace pyrovane::compilation
