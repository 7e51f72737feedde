#pragma once

// Checked access to the sectors of a SectorSource for the file-system
// readers: a read that reaches beyond the end of the medium means a structure
// points outside it (FsError errCorruptImage); a sector the source cannot
// deliver is FsError errUnreadableSector.
//
// One listing or walk of a volume also runs against a budget proportional to
// the medium: the sectors it reads for folders and other structures, and the
// bytes its entries hold in memory (names, paths, extents). A sound volume's
// structures do not overlap, so it reads each of them about once and lists
// at most what its folders hold; a hostile one that points many folders or
// files at the same sectors runs out of budget (FsError errCorruptImage)
// instead of reading for hours or filling the memory.

#include "engine/fs/fs_error.h"
#include "engine/fs/sector_source.h"
#include "engine/fs/volume_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pyrovane::fs::reader {

[[noreturn]] void corrupt(const std::string& what);

// A listing that ran out of its budget. It is an errCorruptImage like any
// other, but it ends the whole listing: a reader that keeps going past one
// bad entry must not keep going past this.
class BudgetExceeded : public FsError {
public:
    using FsError::FsError;
};

// No structure the readers collect (a directory, a sparing table, a VAT, a
// metadata file's map) may ask for more than this many bytes in one piece: a
// hostile size field must not turn into a huge allocation.
constexpr uint64_t kMaxStructureBytes = 64ull << 20;

// The budget of one listing, each part proportional to the medium (the
// texts of medium.cpp name the factors):
// - sectors read for folders and tables: 4 per medium sector, plus 64 MiB;
// - extents handed out: 2 per medium sector, plus 65,536 (sound files do not
//   share sectors, so each of their extents covers sectors of its own);
// - bytes of entries, names and paths: 1 per medium byte, plus 64 MiB;
// - blocks of file data mapped through a partition: 4 per medium sector,
//   plus 65,536.
struct ReadBudget {
    static constexpr uint64_t kSectorsPerSector = 4;
    static constexpr uint64_t kSpareSectors = 32768;
    static constexpr uint64_t kExtentsPerSector = 2;
    static constexpr uint64_t kSpareExtents = 65536;
    static constexpr uint64_t kBytesPerByte = 1;
    static constexpr uint64_t kSpareBytes = 64ull << 20;
    static constexpr uint64_t kBlocksPerSector = 4;
    static constexpr uint64_t kSpareBlocks = 65536;

    uint64_t sectorsLeft = 0;
    uint64_t extentsLeft = 0;
    uint64_t bytesLeft = 0;
    uint64_t blocksLeft = 0;
};

class Medium {
public:
    explicit Medium(SectorSource& source) : source_(source), sectors_(source.sectorCount()) { resetBudget(); }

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

    // Starts a new listing with a full budget.
    void resetBudget();
    // Count what a listing hands out against the budget; they throw
    // BudgetExceeded past it.
    void chargeListed(uint64_t bytes);
    void chargeExtents(uint64_t count);
    // Counts blocks of file data mapped by entries; throws past the budget.
    void chargeMappedBlocks(uint64_t blocks);
    // While one exists, reads are not counted (file data the caller asked for).
    class Unbudgeted {
    public:
        explicit Unbudgeted(Medium& m) : medium_(m), was_(m.counting_) { m.counting_ = false; }
        ~Unbudgeted() { medium_.counting_ = was_; }
        Unbudgeted(const Unbudgeted&) = delete;
        Unbudgeted& operator=(const Unbudgeted&) = delete;

    private:
        Medium& medium_;
        bool was_;
    };

private:
    void chargeSectors(uint64_t count);

    SectorSource& source_;
    uint64_t sectors_;
    ReadBudget budget_;
    bool counting_ = true;
};

// Charges a new entry: its fixed part, its name and any data it carries as
// bytes, its recorded extents as extents.
void chargeEntry(Medium& medium, const DirEntry& entry);

} // namespace pyrovane::fs::reader
