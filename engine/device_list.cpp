/*
 * Keeps the devices in one vector numbered from 1 and stores burner and reader as numbers, not
 * pointers. Positions shift when the image device comes or goes, so both numbers are corrected
 * along with the vector. While enabled, the image device sits at the front, and image_ is a
 * non-owning pointer to it that has to change together with the vector.
 */
#include "engine/device_list.h"

#include <strings.h>

namespace pyrovane::engine {

void DeviceList::clear()
{
    devices_.clear();
    image_ = nullptr;
    burn_ = 0;
    read_ = 0;
}

void DeviceList::scan(const devices::ScanOptions& options)
{
    // Names are taken before clear(), which destroys the drives and resets both numbers.
    auto nameOf = [](devices::Device* d) { return d ? d->info().name : std::string(); };
    const std::string burning = nameOf(burner()), reading = nameOf(reader());
    const bool withImage = image_ != nullptr;
    std::unique_ptr<devices::Device> image = withImage ? std::move(devices_.front()) : nullptr;
    clear();
    devices_ = devices::scanDevices(options);
    // The image device stays the same object, so an image being read stays open.
    if (image) {
        image_ = static_cast<devices::ImageDevice*>(image.get());
        devices_.insert(devices_.begin(), std::move(image));
    }
    burn_ = read_ = devices_.empty() ? 0 : 1;
    auto byName = [&](const std::string& name, int& number) {
        for (int n = 1; n <= count() && !name.empty(); ++n)
            if (::strcasecmp(find(n)->info().name.c_str(), name.c_str()) == 0) {
                number = n;
                return;
            }
    };
    byName(burning, burn_);
    byName(reading, read_);
}

// Enabling twice puts a new object in place of the old one. A drive chosen as 3 becomes 2 when the
// image device goes; a chosen image device drops from 1 to 0 and then falls back to the first
// drive left, if any.
void DeviceList::setImageDevice(bool enabled)
{
    if (image_) {
        devices_.erase(devices_.begin());
        image_ = nullptr;
        if (burn_ > 0)
            --burn_;
        if (read_ > 0)
            --read_;
    }
    if (enabled) {
        auto image = std::make_unique<devices::ImageDevice>();
        image_ = image.get();
        devices_.insert(devices_.begin(), std::move(image));
        ++burn_;
        ++read_;
    }
    if (burn_ < 1)
        burn_ = devices_.empty() ? 0 : 1;
    if (read_ < 1)
        read_ = devices_.empty() ? 0 : 1;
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
    // at() throws before the assignment, so a bad number leaves the choice as it was.
    at(number);
    burn_ = number;
}

void DeviceList::setReadDevice(int number)
{
    at(number);
    read_ = number;
}

} // namespace pyrovane::engine
