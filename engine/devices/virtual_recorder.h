#pragma once

// A virtual recorder as a device: it behaves as a drive would on the medium
// stored in its folder (see virtual_medium.h).

#include "engine/devices/device.h"
#include "engine/devices/virtual_medium.h"

namespace pyrovane::engine::devices {

class VirtualRecorder : public Device {
public:
    explicit VirtualRecorder(RecorderFolder folder);

    DriveInfo info() const override;
    DriveFeatures features() override;
    MediumState medium() override;
    SpeedList writeSpeeds(const MediumState& medium) override;
    // The recorder's speeds of the medium's class, read-only media included.
    SpeedList readSpeeds(const MediumState& medium) override;
    std::unique_ptr<fs::SectorSource> openSectors() override;
    std::unique_ptr<SessionWriter> beginWrite(const WriteRequest& request) override;
    bool takesStoredSectors() const override { return true; }
    // Sessions of a virtual medium follow one another without a gap.
    uint32_t nextSessionStart(MediumType, uint32_t end, int) override { return end; }
    void erase(bool fast) override;
    void closeSession() override;
    void lockDoor(bool locked) override;
    // The medium goes out onto the open tray and stays in the recorder's
    // folder; load() pushes it back in.
    void eject() override;
    void load() override;

    const RecorderFolder& folder() const { return folder_; }

private:
    RecorderFolder folder_;
    RecorderDescription description_;
    bool locked_ = false;
};

// Records a finished write on a virtual medium: the session (or, on
// overwritable media, the grown single session) with its track. Shared by
// the recorder and by `pyrovane-vrec insert --from`.
void recordSession(VirtualMedium& medium, uint32_t start, uint32_t sectors, bool damaged, bool closeMedium);

} // namespace pyrovane::engine::devices
