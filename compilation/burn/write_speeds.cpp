/*
 * Builds the list of write speeds and picks the entry to select. buildWriteSpeeds asks the source
 * for its highest speed, then returns a fixed table or lets discWriteSpeeds step down one unit at
 * a time. The engine is reached only through the two functions of a SpeedSource.
 */
#include "compilation/burn/write_speeds.h"

#include "engine/burn_engine.h"

namespace pyrovane::compilation {

WriteSpeedList fixedWriteSpeeds(int discIndex)
{
    if (discIndex == 0)
        return {{"52x", "32x", "24x", "16x", "8x", "4x"}, 150};
    if (discIndex == 1 || discIndex == 2)
        return {{"16x", "12x", "8x", "6x", "4x", "2x"}, 1385};
    return {{"6x", "4x", "2x", "1x"}, 4495};
}

WriteSpeedList discWriteSpeeds(int maxSpeed, const std::function<QString(int)>& speedText,
                               const std::function<int(int)>& grant)
{
    WriteSpeedList list;
    const QString first = speedText(maxSpeed);
    list.items << first;
    bool ok = false;
    // Drops the last character, so "16x" gives 16. A text such as "2.4x" does not parse, and the
    // list stays at that one item with unit 0.
    const int factor = first.left(first.size() - 1).toInt(&ok);
    if (!ok || factor <= 0 || maxSpeed <= 0)
        return list;
    // Rounds up: 22160 KB/s at 16x gives 1385, 22161 gives 1386. The loop steps only while s
    // exceeds the unit, so no request falls to 0.
    list.unit = static_cast<uint32_t>((maxSpeed + factor - 1) / factor);
    int s = maxSpeed;
    while (static_cast<int64_t>(list.unit) < s) {
        s -= static_cast<int>(list.unit);
        const QString text = speedText(grant(s));
        if (text != list.items.last())
            list.items << text;
    }
    return list;
}

SpeedSource engineSpeedSource(engine::TBurnEngine& sdk)
{
    // Both functions hold a reference to the engine, which must outlive them.
    return {[&sdk](int request) {
                sdk.SetBurnSpeed(request);
                return sdk.GetBurnSpeed();
            },
            [&sdk](int kbps) { return sdk.SpeedToText(kbps); }};
}

WriteSpeedList buildWriteSpeeds(bool noDisc, int discIndex, const SpeedSource& source)
{
    const int highest = source.grant(-1);
    if (noDisc)
        return fixedWriteSpeeds(discIndex);
    return discWriteSpeeds(highest, source.text, source.grant);
}

int chosenWriteSpeed(const WriteSpeedList& list, bool lowSpeed, bool optimalSpeed)
{
    if (list.items.isEmpty())
        return -1;
    if (lowSpeed)
        return static_cast<int>(list.items.size()) - 1;
    if (optimalSpeed)
        return list.items.size() > 1 ? 1 : 0;
    return 0;
}

} // namespace pyrovane::compilation
