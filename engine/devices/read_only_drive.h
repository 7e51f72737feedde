#pragma once

// An optical drive we may open for reading only (the second device
// interface lists these besides libburn's drives): medium and table of
// contents through the kernel's CD-ROM interface, sectors through the block
// device, whole CD sectors through READ CD. It writes nothing.

#include "engine/devices/device.h"

#include <string>
#include <vector>

namespace pyrovane::engine::devices {

// Block devices of optical drives (/dev/srN) this process can read, leaving
// out those in `known`.
std::vector<std::string> readableOpticalDrives(const std::vector<std::string>& known);

class ReadOnlyDrive : public Device {
public:
    explicit ReadOnlyDrive(std::string device);

    DriveInfo info() const override;
    DriveFeatures features() override;
    MediumState medium() override;
    SpeedList writeSpeeds(const MediumState&) override { return {}; }
    std::unique_ptr<fs::SectorSource> openSectors() override;
    // Whole sectors of a CD through READ CD on the device node.
    std::unique_ptr<RawSectorSource> openRawSectors() override;
    std::unique_ptr<SessionWriter> beginWrite(const WriteRequest&) override;
    void erase(bool) override;
    void closeSession() override;
    void lockDoor(bool locked) override;
    void eject() override;
    void load() override;
    std::string mountPoint() override;

private:
    std::string device_;
    std::string vendor_, product_, revision_;
};

} // namespace pyrovane::engine::devices
