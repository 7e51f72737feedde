#pragma once

// A sector source over bytes held in memory (a virtual medium's track, a test
// image). A partial last sector reads as if padded with zeros.

#include "engine/fs/sector_source.h"

#include <vector>

namespace pyrovane::fs {

class MemorySectorSource final : public SectorSource {
public:
    explicit MemorySectorSource(std::vector<uint8_t> bytes);
    MemorySectorSource(const uint8_t* data, size_t size);

    uint64_t sectorCount() const override;
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override;

    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace pyrovane::fs
