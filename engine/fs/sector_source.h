#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace pyrovane::fs {

// Random access to 2048-byte sectors: an image file, a virtual medium, a drive.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    // Number of readable sector addresses (0..sectorCount()-1).
    virtual uint64_t sectorCount() const = 0;
    // Reads `count` sectors at `lba` into out; false when a sector is
    // unreadable or beyond the end.
    virtual bool read(uint64_t lba, uint32_t count, uint8_t* out) = 0;
};

// An image file of 2048-byte sectors. Throws FsError when it cannot be opened.
std::unique_ptr<SectorSource> openImageFile(const std::filesystem::path& file);

} // namespace pyrovane::fs
