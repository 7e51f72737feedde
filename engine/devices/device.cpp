#include "engine/devices/device.h"

namespace pyrovane::engine::devices {

MediumState presentMedium(Device& device)
{
    MediumState m = device.medium();
    if (!m.present)
        throw DeviceError(eeNoMedium, "There is no disc in the drive.");
    return m;
}

std::string mediumTypeText(MediumType type)
{
    std::string name = mediumTypeName(type);
    return name.empty() ? std::string("this medium") : name;
}

} // namespace pyrovane::engine::devices
