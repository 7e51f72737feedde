/*
 * Delivers the contents of a directory entry, either from bytes held in the entry or from its
 * extents on the medium. readEntryData streams pieces to a consumer, and readEntryBytes uses it to
 * collect a whole folder or table in memory.
 */
#include "engine/fs/reader/name_space.h"

#include <algorithm>

namespace pyrovane::fs::reader {

void readEntryData(Medium& medium, const DirEntry& entry, const DataConsumer& consumer)
{
    if (entry.embedded) {
        if (entry.embeddedData.size() < entry.size)
            corrupt("embedded data shorter than the file");
        if (entry.size)
            consumer(entry.embeddedData.data(), size_t(entry.size));
        return;
    }
    uint64_t covered = 0;
    // Extents are checked before the first piece is delivered; unrecorded ones have no place on
    // the medium to check.
    for (const Extent& e : entry.extents) {
        if (e.lba != DirEntry::kUnrecordedLba)
            medium.requireExtent(e.lba, e.length, "file data");
        covered += e.length;
    }
    if (covered < entry.size)
        corrupt("the extents of a file do not cover its size");

    constexpr uint32_t chunkSectors = 512;
    // A small file needs a small buffer: many of them one after another
    // would otherwise clear a whole piece each.
    const uint64_t neededSectors = std::min<uint64_t>(chunkSectors, (std::min(covered, entry.size) + 2047) / 2048);
    std::vector<uint8_t> buffer(size_t(std::max<uint64_t>(neededSectors, 1)) * 2048);
    uint64_t remaining = entry.size;
    for (const Extent& e : entry.extents) {
        // The extents may cover more than the size; the surplus is not delivered.
        uint64_t left = std::min(e.length, remaining);
        uint64_t lba = e.lba;
        while (left > 0) {
            uint32_t sectors = uint32_t(std::min<uint64_t>(chunkSectors, (left + 2047) / 2048));
            // Whole sectors are read but only file bytes passed on: 5000 bytes left means 3
            // sectors read and 5000 bytes delivered. The buffer is reused, so the consumer must
            // copy what it keeps.
            size_t bytes = size_t(std::min<uint64_t>(left, uint64_t(sectors) * 2048));
            if (e.lba == DirEntry::kUnrecordedLba) {
                std::fill(buffer.begin(), buffer.begin() + long(bytes), 0);
            } else {
                medium.read(lba, sectors, buffer.data(), "file data");
                lba += sectors;
            }
            consumer(buffer.data(), bytes);
            left -= bytes;
            remaining -= bytes;
        }
        if (remaining == 0)
            break;
    }
}

std::vector<uint8_t> readEntryBytes(Medium& medium, const DirEntry& entry, uint64_t limit)
{
    // Checked before reserve, so that a damaged size cannot demand memory beyond the limit or the
    // medium's own size.
    if (entry.size > limit || entry.size > medium.bytes())
        corrupt("a folder or table of " + std::to_string(entry.size) + " bytes");
    std::vector<uint8_t> out;
    out.reserve(size_t(entry.size));
    readEntryData(medium, entry, [&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

} // namespace pyrovane::fs::reader
