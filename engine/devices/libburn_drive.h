#pragma once

// Optical drives through libburn. The same code drives libburn's "stdio:"
// pseudo-drives (a file taken as a random-access medium), which is how the
// tests exercise it.

#include "engine/devices/device.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pyrovane::engine::devices {

struct LibburnDriveEntry {
    std::string address; // "/dev/sr0" or "stdio:/path"
    std::string vendor, product, revision;
    bool canWrite = false;
};

// Drives libburn finds (all of them, writers and readers). Leaves none of
// them grabbed.
std::vector<LibburnDriveEntry> scanLibburnDrives();
// A drive at a known address (a pseudo-drive "stdio:/path" included);
// throws DeviceError(eeInvalidDevice) when libburn cannot open it.
LibburnDriveEntry probeLibburnDrive(const std::string& address);

// Maps an MMC profile number (0xffff: a libburn stdio pseudo-drive) to a
// medium type code.
MediumType mediumTypeForProfile(int profile);

class LibburnDrive : public Device {
public:
    explicit LibburnDrive(LibburnDriveEntry entry);
    ~LibburnDrive() override;

    DriveInfo info() const override;
    // Asks the drive once (profiles, features, serial number, buffer) and
    // keeps the answer.
    DriveFeatures features() override;
    MediumState medium() override;
    SpeedList writeSpeeds(const MediumState& medium) override;
    SpeedList readSpeeds(const MediumState& medium) override;
    std::unique_ptr<fs::SectorSource> openSectors() override;
    // Whole sectors of a CD: audio through libburn's audio read, data
    // sectors and the subchannel through READ CD on the device node.
    std::unique_ptr<RawSectorSource> openRawSectors() override;
    // The CD-Text packs of the lead-in.
    std::vector<uint8_t> cdTextPacks() override;
    // Audio and mode 1 tracks, track or disc at once, raw 96; no mode 2.
    void checkLayout(const CdLayout& layout, WriteMode mode) const override;
    std::unique_ptr<SessionWriter> beginWrite(const WriteRequest& request) override;
    void erase(bool fast) override;
    void closeSession() override;
    void lockDoor(bool locked) override;
    void eject() override;
    void load() override;
    std::string mountPoint() override;

private:
    LibburnDriveEntry entry_;
    std::optional<DriveFeatures> features_;
    // The grab the open sector sources of this drive share (see the .cpp),
    // held as void as its class is the .cpp's own.
    std::mutex readerLock_;
    std::weak_ptr<void> reader_;
};

} // namespace pyrovane::engine::devices
