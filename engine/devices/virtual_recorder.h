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
    std::unique_ptr<RawSectorSource> openRawSectors() override;
    std::vector<uint8_t> cdTextPacks() override;
    // Writes every layout a disc can hold, in every mode.
    void checkLayout(const CdLayout& layout, WriteMode mode) const override;
    std::unique_ptr<SessionWriter> beginWrite(const WriteRequest& request) override;
    bool takesStoredSectors() const override { return true; }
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
// overwritable media, the grown single session) with its track, a CD's
// data track with its standard pregap.
void recordSession(VirtualMedium& medium, uint32_t start, uint32_t sectors, bool damaged, bool closeMedium);
// Records a CD session of a layout of which `written` sectors from its start
// are in (all of them, or fewer for an interrupted write). The medium takes
// the layout's MCN and CD-Text when it has none yet.
void recordCdSession(VirtualMedium& medium, const CdLayout& layout, uint32_t written, bool damaged, bool closeMedium);

// A session written onto a virtual medium as a drive writes it: it must
// start at the next writable address and fit the capacity; a CD layout only
// on a CD. Takes read-only media as well: `pyrovane-vrec insert --from`
// fills them this way. The recorder's own checks come before it.
std::unique_ptr<SessionWriter> writeVirtualSession(const RecorderFolder& folder, VirtualMedium medium,
                                                   const WriteRequest& request);

} // namespace pyrovane::engine::devices
