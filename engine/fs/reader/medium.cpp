#include "engine/fs/reader/medium.h"

#include "engine/fs/fs_error.h"

namespace pyrovane::fs::reader {

void corrupt(const std::string& what)
{
    throw FsError(errCorruptImage, "Corrupt file system: " + what);
}

void Medium::requireSectors(uint64_t lba, uint64_t count, const char* what) const
{
    if (lba > sectors_ || count > sectors_ - lba)
        corrupt(std::string(what) + " lies beyond the end of the medium");
}

void Medium::requireExtent(uint64_t lba, uint64_t length, const char* what) const
{
    requireSectors(lba, (length + 2047) / 2048, what);
}

void Medium::resetBudget()
{
    budget_.sectorsLeft = ReadBudget::kSectorsPerSector * sectors_ + ReadBudget::kSpareSectors;
    budget_.extentsLeft = ReadBudget::kExtentsPerSector * sectors_ + ReadBudget::kSpareExtents;
    budget_.bytesLeft = ReadBudget::kBytesPerByte * bytes() + ReadBudget::kSpareBytes;
    budget_.blocksLeft = ReadBudget::kBlocksPerSector * sectors_ + ReadBudget::kSpareBlocks;
}

void Medium::chargeSectors(uint64_t count)
{
    if (!counting_)
        return;
    if (count > budget_.sectorsLeft)
        throw BudgetExceeded(errCorruptImage, "Corrupt file system: listing it reads more than " +
                                                  std::to_string(ReadBudget::kSectorsPerSector) +
                                                  " times the medium (overlapping folders or tables)");
    budget_.sectorsLeft -= count;
}

void Medium::chargeListed(uint64_t bytes)
{
    if (bytes > budget_.bytesLeft)
        throw BudgetExceeded(errCorruptImage, "Corrupt file system: its folders list more entries than the "
                                              "medium can hold (overlapping folders or files)");
    budget_.bytesLeft -= bytes;
}

void Medium::chargeMappedBlocks(uint64_t blocks)
{
    if (blocks > budget_.blocksLeft)
        throw BudgetExceeded(errCorruptImage, "Corrupt file system: its files map more than " +
                                              std::to_string(ReadBudget::kBlocksPerSector) +
                                              " times the medium (overlapping files)");
    budget_.blocksLeft -= blocks;
}

void Medium::chargeExtents(uint64_t count)
{
    if (count > budget_.extentsLeft)
        throw BudgetExceeded(errCorruptImage, "Corrupt file system: its files have more extents than the "
                                              "medium has sectors (overlapping or interleaved files)");
    budget_.extentsLeft -= count;
}

void chargeEntry(Medium& medium, const DirEntry& entry)
{
    medium.chargeListed(sizeof(DirEntry) + entry.name.size() + entry.error.size() + entry.embeddedData.size());
    medium.chargeExtents(entry.extents.size());
}

void Medium::read(uint64_t lba, uint32_t count, uint8_t* out, const char* what)
{
    requireSectors(lba, count, what);
    chargeSectors(count);
    if (!source_.read(lba, count, out))
        throw FsError(errUnreadableSector,
                      "Cannot read sector " + std::to_string(lba) + " (" + what + ")");
}

std::vector<uint8_t> Medium::read(uint64_t lba, uint32_t count, const char* what)
{
    requireSectors(lba, count, what);
    std::vector<uint8_t> out(size_t(count) * 2048);
    read(lba, count, out.data(), what);
    return out;
}

std::vector<uint8_t> Medium::tryRead(uint64_t lba, uint32_t count)
{
    if (lba > sectors_ || count > sectors_ - lba)
        return {};
    chargeSectors(count);
    std::vector<uint8_t> out(size_t(count) * 2048);
    if (!source_.read(lba, count, out.data()))
        return {};
    return out;
}

} // namespace pyrovane::fs::reader
