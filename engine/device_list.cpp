#include "engine/device_list.h"

#include <strings.h>

namespace pyrovane::engine {

void DeviceList::clear()
{
    devices_.clear();
    image_ = nullptr;
    burn_ = 0;
}

void DeviceList::scan(const devices::ScanOptions& options)
{
    const std::string current = burner() ? burner()->info().name : std::string();
    const bool withImage = image_ != nullptr;
    clear();
    devices_ = devices::scanDevices(options);
    setImageDevice(withImage);
    for (int n = 1; n <= count() && !current.empty(); ++n)
        if (::strcasecmp(find(n)->info().name.c_str(), current.c_str()) == 0)
            burn_ = n;
}

void DeviceList::setImageDevice(bool enabled)
{
    if (image_) {
        devices_.erase(devices_.begin());
        image_ = nullptr;
        if (burn_ > 0)
            --burn_;
    }
    if (enabled) {
        auto image = std::make_unique<devices::ImageDevice>();
        image_ = image.get();
        devices_.insert(devices_.begin(), std::move(image));
        ++burn_;
    }
    if (burn_ < 1)
        burn_ = devices_.empty() ? 0 : 1;
}

devices::Device* DeviceList::find(int number) const
{
    return number < 1 || number > count() ? nullptr : devices_[static_cast<size_t>(number - 1)].get();
}

devices::Device& DeviceList::at(int number) const
{
    devices::Device* d = find(number);
    if (!d)
        throw devices::DeviceError(eeInvalidDevice, "No device with number " + std::to_string(number));
    return *d;
}

void DeviceList::setBurnDevice(int number)
{
    at(number);
    burn_ = number;
}

} // namespace pyrovane::engine
