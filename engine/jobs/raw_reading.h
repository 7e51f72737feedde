#pragma once

// Whole CD sectors read as disc copies and images read them: runs of
// sectors through the read policy (retries, then a failure naming the
// sector, or a blank one in its place). A blanked sector is a sector of
// zeros of its track's kind rather than 2352 zero bytes: a data sector with
// its sync, header and error codes, so that it reads as zeros wherever it
// goes, and silence in an audio track; with the subchannel, the Q positions
// the track table gives.
//
// Copies in user-data mode read a data track's 2048 bytes instead and make
// a mode 1 sector of them at its address (what every writer writes); audio
// is read whole either way.

#include "engine/devices/device.h"
#include "engine/devices/sector_reading.h"
#include "engine/images/track_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pyrovane::engine::jobs {

// The track table of the CD in `device` (its `medium`) with the CD-Text
// packs of its lead-in. Packs that are not whole cannot go into a lead-in
// or a packs file: the table is then without them rather than the job
// failing.
images::Disc cdTableOf(devices::Device& device, const devices::MediumState& medium);

class CdSectorReader {
public:
    // `raw` may be null when only data tracks are read from `user`; `user`
    // may be null when every sector is read whole.
    CdSectorReader(devices::RawSectorSource* raw, fs::SectorSource* user, const images::Disc& disc,
                   devices::ReadPolicy policy, bool subchannel);

    // Bytes of one sector in what read() gives: 2352, and 96 more with the
    // subchannel.
    uint32_t sectorBytes() const;
    // Reads `count` sectors from `lba`: whole from the raw source, or, when
    // the reader has a user-data source, data sectors from it made into
    // mode 1 sectors. Throws DeviceError(eeReadError, "Sector N cannot be
    // read") for a sector that stays unreadable unless blanked.
    void read(int32_t lba, uint32_t count, uint8_t* out);
    // Sectors that were replaced by blank ones, in the order met.
    std::vector<uint64_t> blanked() const;

private:
    bool isAudio(int32_t lba) const;
    void readRun(int32_t lba, uint32_t count, bool whole, uint8_t* out);
    void blank(int32_t lba, uint8_t* sector) const;

    const images::Disc& disc_;
    bool subchannel_;
    std::optional<devices::PolicyReader> raw_, user_;
    std::vector<uint8_t> userBuffer_;
};

} // namespace pyrovane::engine::jobs
