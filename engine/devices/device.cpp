#include "engine/devices/device.h"

namespace pyrovane::engine::devices {

MediumState presentMedium(Device& device)
{
    MediumState m = device.medium();
    if (!m.present)
        throw DeviceError(eeNoMedium, "There is no disc in the drive.");
    return m;
}

uint32_t Device::nextSessionStart(MediumType type, uint32_t end, int sessions)
{
    // Lead-out (90 s after the first session, 30 s after a later one),
    // lead-in (60 s) and the next track's 2 s pregap, 75 sectors a second.
    if (mediumClass(type) == MediumClass::Cd)
        return end + (sessions <= 1 ? 11400 : 6900);
    return end;
}

std::string mediumTypeText(MediumType type)
{
    std::string name = mediumTypeName(type);
    return name.empty() ? std::string("this medium") : name;
}

} // namespace pyrovane::engine::devices
