#pragma once

// Checked access to the sectors of a SectorSource for the file-system
// readers: a read that reaches beyond the end of the medium means a structure
// points outside it (FsError errCorruptImage); a sector the source cannot
// deliver is FsError errUnreadableSector.

#include "engine/fs/sector_source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pyrovane::fs::reader {

[[noreturn]] void corrupt(const std::string& what);

// No structure the readers collect (a directory, a sparing table, a VAT, a
// metadata file's map) may ask for more than this many bytes in one piece: a
// hostile size field must not turn into a huge allocation.
constexpr uint64_t kMaxStructureBytes = 64ull << 20;

class Medium {
public:
    explicit Medium(SectorSource& source) : source_(source), sectors_(source.sectorCount()) {}

    uint64_t sectors() const { return sectors_; }
    uint64_t bytes() const { return sectors_ * 2048; }

    // Throws unless `count` sectors from `lba` lie on the medium.
    void requireSectors(uint64_t lba, uint64_t count, const char* what) const;
    // Throws unless `length` bytes from sector `lba` lie on the medium.
    void requireExtent(uint64_t lba, uint64_t length, const char* what) const;

    void read(uint64_t lba, uint32_t count, uint8_t* out, const char* what);
    std::vector<uint8_t> read(uint64_t lba, uint32_t count, const char* what);
    // Like read, but a missing or unreadable sector gives an empty result
    // instead of an error (probing for descriptors that may not exist).
    std::vector<uint8_t> tryRead(uint64_t lba, uint32_t count = 1);

private:
    SectorSource& source_;
    uint64_t sectors_;
};

} // namespace pyrovane::fs::reader
