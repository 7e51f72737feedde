/*
 * Tries the whole run in one call and falls back to single sectors when that call fails, so a good
 * run costs one read. The fallback starts again at the first sector of the run, overwriting
 * whatever the failed call left in the buffer.
 */
#include "engine/devices/sector_reading.h"

#include <algorithm>
#include <cstring>

namespace pyrovane::engine::devices {

PolicyReader::PolicyReader(ReadRun read, uint32_t sectorBytes, ReadPolicy policy)
    : read_(std::move(read)), sectorBytes_(sectorBytes), policy_(policy)
{
}

void PolicyReader::read(uint64_t lba, uint32_t count, uint8_t* out)
{
    if (count == 0 || read_(lba, count, out))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* sector = out + size_t{i} * sectorBytes_;
        if (readOne(lba + i, sector))
            continue;
        if (!policy_.blankBadSectors)
            throw DeviceError(eeReadError, "Sector " + std::to_string(lba + i) + " cannot be read");
        std::memset(sector, 0, sectorBytes_);
        blanked_.push_back(lba + i);
    }
}

bool PolicyReader::readOne(uint64_t lba, uint8_t* out)
{
    // The first attempt is no retry: with softwareRetries 2 a sector is tried three times when
    // retry is on, once when it is off.
    const int attempts = 1 + (policy_.retry ? std::max(0, policy_.softwareRetries) : 0);
    for (int a = 0; a < attempts; ++a)
        if (read_(lba, 1, out))
            return true;
    return false;
}

PolicyReader userDataReader(fs::SectorSource& source, ReadPolicy policy)
{
    return PolicyReader([&source](uint64_t lba, uint32_t count, uint8_t* out) { return source.read(lba, count, out); },
                        fs::kSectorSize, policy);
}

} // namespace pyrovane::engine::devices
