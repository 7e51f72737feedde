#pragma once

// The image device: "writes" a session into an image file. The image is
// made in a temporary file beside the target and renamed over it only when
// complete, so a failed or aborted make leaves no partial image under the
// target's name.

#include "engine/devices/device.h"

#include <filesystem>

namespace pyrovane::engine::devices {

class ImageDevice : public Device {
public:
    ImageDevice() = default;

    void setTarget(std::filesystem::path target) { target_ = std::move(target); }
    const std::filesystem::path& target() const { return target_; }

    DriveInfo info() const override;
    MediumState medium() override;
    SpeedList writeSpeeds(const MediumState&) override { return {}; }
    std::unique_ptr<fs::SectorSource> openSectors() override;
    std::unique_ptr<SessionWriter> beginWrite(const WriteRequest& request) override;
    void erase(bool) override;
    void closeSession() override;
    void lockDoor(bool) override {}
    void eject() override {}
    void load() override {}

private:
    std::filesystem::path target_;
};

} // namespace pyrovane::engine::devices
