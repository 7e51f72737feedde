#pragma once

// Which sectors a disc image or a copy of a medium's data sessions holds,
// and how they are read:
// - an image holds the 2048-byte user data from sector 0 to the end of the
//   last data session; sectors in no data track (the gaps between sessions,
//   audio tracks) are zeros;
// - without the full capacity a session ends where its ISO 9660 volume
//   says, when that lies inside it, so unreadable run-out sectors after the
//   file system are left out; with it every recorded sector is taken, and
//   all of an overwritable medium;
// - of a medium with several sessions the image opens at the newest tree:
//   the last session's ISO 9660 descriptors also stand at sector 16, in the
//   room the first session's descriptors take there.

#include "engine/devices/device.h"
#include "engine/devices/sector_reading.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace pyrovane::engine::jobs {

struct SectorRange {
    uint32_t start = 0;
    uint32_t count = 0;
    uint32_t end() const { return start + count; }
};

struct DataPlan {
    // The data sessions, rising: as recorded, and as read (cut to the file
    // system without the full capacity).
    std::vector<SectorRange> recorded;
    std::vector<SectorRange> sessions;
    // The sectors read from the medium; everything else is zeros.
    std::vector<SectorRange> read;
    // One image of everything: sector 0 to `end`.
    uint32_t end = 0;
    // 2048-byte sectors that stand in for the medium's at their address.
    std::map<uint32_t, std::vector<uint8_t>> patches;
};

// Throws DeviceError(eeNoSession) for a medium without a data session.
DataPlan planDataSessions(const devices::MediumState& medium, fs::SectorSource& source, bool fullCapacity);

// Reads sectors by a plan: read ranges through the read policy, zeros
// elsewhere, patches over both.
class PlannedReader {
public:
    PlannedReader(fs::SectorSource& source, const DataPlan& plan, devices::ReadPolicy policy);
    // Reads these ranges as the medium holds them, without the plan's
    // patches (a copy session by session).
    void readAsRecorded(std::vector<SectorRange> ranges)
    {
        read_ = std::move(ranges);
        patches_ = false;
    }
    void read(uint32_t lba, uint32_t count, uint8_t* out);
    const std::vector<uint64_t>& blanked() const { return reader_.blanked(); }
    // Where `count` sectors from `lba` are stored as they are to be
    // written, so that they may be copied file to file; nothing when they
    // need reading (a medium that is no file, zeros, patches, a damaged
    // sector).
    std::optional<devices::StoredSectors> stored(uint32_t lba, uint32_t count) const;

private:
    devices::StoredSectorSource* storedSource_ = nullptr;
    const DataPlan& plan_;
    std::vector<SectorRange> read_;
    bool patches_ = true;
    devices::PolicyReader reader_;
};

} // namespace pyrovane::engine::jobs
