#pragma once

// The devices the component lists, numbered from 1: the image device first
// while it is enabled, then the drives in the order the scan found them.
// The burn device and the read device are numbers into this list; each
// follows its device when the image device comes or goes and, by name,
// across a new scan.

#include "engine/devices/device.h"
#include "engine/devices/device_scan.h"
#include "engine/devices/image_device.h"

#include <memory>
#include <vector>

namespace pyrovane::engine {

class DeviceList {
public:
    void clear();
    void scan(const devices::ScanOptions& options);
    void setImageDevice(bool enabled);
    devices::ImageDevice* imageDevice() const { return image_; }

    int count() const { return static_cast<int>(devices_.size()); }
    // nullptr for a number outside 1..count().
    devices::Device* find(int number) const;
    // Throws DeviceError(eeInvalidDevice) for a number outside 1..count().
    devices::Device& at(int number) const;

    int burnDevice() const { return burn_; }
    // Throws DeviceError(eeInvalidDevice) for a number outside 1..count().
    void setBurnDevice(int number);
    devices::Device* burner() const { return find(burn_); }

    int readDevice() const { return read_; }
    // Throws DeviceError(eeInvalidDevice) for a number outside 1..count().
    void setReadDevice(int number);
    devices::Device* reader() const { return find(read_); }

private:
    std::vector<std::unique_ptr<devices::Device>> devices_;
    devices::ImageDevice* image_ = nullptr;
    int burn_ = 0;
    int read_ = 0;
};

} // namespace pyrovane::engine
