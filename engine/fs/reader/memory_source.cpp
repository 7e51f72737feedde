/*
 * Serves sector reads from a byte vector that the object owns, counting a partial last sector as a
 * whole one.
 */
#include "engine/fs/reader/memory_source.h"

#include "engine/fs/reader/bytes.h"

#include <cstring>

namespace pyrovane::fs {

MemorySectorSource::MemorySectorSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

MemorySectorSource::MemorySectorSource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}

uint64_t MemorySectorSource::sectorCount() const
{
    return (bytes_.size() + reader::kSectorSize - 1) / reader::kSectorSize;
}

bool MemorySectorSource::read(uint64_t lba, uint32_t count, uint8_t* out)
{
    uint64_t total = sectorCount();
    if (lba > total || count > total - lba)
        return false;
    size_t begin = size_t(lba) * reader::kSectorSize;
    size_t want = size_t(count) * reader::kSectorSize;
    // With 3000 bytes, sector 1 begins at 2048, so 952 bytes are copied and the remaining 1096
    // zeroed. For an empty read at the sector count, begin can lie past the data, hence the test.
    size_t have = begin < bytes_.size() ? std::min(want, bytes_.size() - begin) : 0;
    if (have)
        std::memcpy(out, bytes_.data() + begin, have);
    std::memset(out + have, 0, want - have);
    return true;
}

} // namespace pyrovane::fs
