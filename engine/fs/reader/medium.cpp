/*
 * Gives the readers bounds-checked sector access and keeps the budget that a listing draws on. A
 * read first proves that its range lies on the medium, then charges the sectors and only then asks
 * the source, so a refused request costs no I/O. The charge functions draw down separate counters,
 * which resetBudget refills in proportion to the medium.
 */
#include "engine/fs/reader/medium.h"

#include "engine/fs/fs_error.h"

namespace pyrovane::fs::reader {

void corrupt(const std::string& what)
{
    throw FsError(errCorruptImage, "Corrupt file system: " + what);
}

void Medium::requireSectors(uint64_t lba, uint64_t count, const char* what) const
{
    // Subtracting after the first test avoids the overflow that lba + count could have: on 1000
    // sectors, lba 990 with count 10 passes and with count 11 fails.
    if (lba > sectors_ || count > sectors_ - lba)
        corrupt(std::string(what) + " lies beyond the end of the medium");
}

void Medium::requireExtent(uint64_t lba, uint64_t length, const char* what) const
{
    // A partial last sector counts as a whole one: 2049 bytes need 2 sectors.
    requireSectors(lba, (length + 2047) / 2048, what);
}

void Medium::resetBudget()
{
    budget_.sectorsLeft = ReadBudget::kSectorsPerSector * sectors_ + ReadBudget::kSpareSectors;
    budget_.extentsLeft = ReadBudget::kExtentsPerSector * sectors_ + ReadBudget::kSpareExtents;
    budget_.bytesLeft = ReadBudget::kBytesPerByte * bytes() + ReadBudget::kSpareBytes;
    budget_.blocksLeft = ReadBudget::kBlocksPerSector * sectors_ + ReadBudget::kSpareBlocks;
}

namespace {

// Takes `amount` from what is left of one part of the budget.
void spend(uint64_t& left, uint64_t amount, const char* why)
{
    // The test comes before the subtraction, so the unsigned counter cannot wrap and a failed
    // charge leaves it unchanged.
    if (amount > left)
        throw BudgetExceeded(errCorruptImage, std::string("Corrupt file system: ") + why);
    left -= amount;
}

} // namespace

void Medium::chargeSectors(uint64_t count)
{
    // Skipped while an Unbudgeted guard has cleared the flag; the other charges do not look at it.
    if (counting_)
        spend(budget_.sectorsLeft, count,
              "listing it reads its sectors more than 4 times over (overlapping folders or tables)");
}

void Medium::chargeListed(uint64_t bytes)
{
    spend(budget_.bytesLeft, bytes, "its folders list more entries than the medium can hold (overlapping folders)");
}

void Medium::chargeMappedBlocks(uint64_t blocks)
{
    spend(budget_.blocksLeft, blocks, "its files map its blocks more than 4 times over (overlapping files)");
}

void Medium::chargeExtents(uint64_t count)
{
    spend(budget_.extentsLeft, count,
          "its files have more extents than the medium has room for (overlapping or interleaved files)");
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
    // Tested here as well as in the other overload, so that an impossible count fails before
    // memory is allocated for it.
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
