#pragma once

// Reading a medium sector by sector as disc copies and images do: runs of
// sectors at a time, narrowed to single sectors where a run fails, with the
// retries and the blanking the read policy asks for.

#include "engine/devices/device.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pyrovane::engine::devices {

struct ReadPolicy {
    // Read an unreadable sector again `softwareRetries` times.
    bool retry = false;
    // A sector that stays unreadable becomes zeros and the read goes on;
    // otherwise the read fails naming it.
    bool blankBadSectors = false;
    // The drive's own retries, for drives with such a setting. Neither
    // libburn nor the kernel's CD-ROM interface offers one, and a virtual
    // recorder's damaged sector never reads, so no device uses it yet.
    int hardwareRetries = 1;
    int softwareRetries = 1;
};

class PolicyReader {
public:
    // `read` reads `count` sectors of `sectorBytes` each at `lba` into out
    // and says whether all of them could be read.
    using ReadRun = std::function<bool(uint64_t lba, uint32_t count, uint8_t* out)>;

    PolicyReader(ReadRun read, uint32_t sectorBytes, ReadPolicy policy);

    // Reads `count` sectors. Throws DeviceError(eeReadError, "Sector N cannot
    // be read") for the first sector that stays unreadable when bad sectors
    // are not blanked.
    void read(uint64_t lba, uint32_t count, uint8_t* out);

    // Sectors that were replaced by zeros, in the order met.
    const std::vector<uint64_t>& blanked() const { return blanked_; }

private:
    bool readOne(uint64_t lba, uint8_t* out);

    ReadRun read_;
    uint32_t sectorBytes_;
    ReadPolicy policy_;
    std::vector<uint64_t> blanked_;
};

// A policy reader over the 2048-byte sectors of a source.
PolicyReader userDataReader(fs::SectorSource& source, ReadPolicy policy);

} // namespace pyrovane::engine::devices
