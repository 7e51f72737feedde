#pragma once

// Reads the file systems of a medium or image: ISO 9660 (Joliet and Rock
// Ridge preferred when present, multi-extent files) and UDF 1.02 to 2.60
// (physical, virtual, sparable and metadata partitions). Hostile input ends
// in FsError(errCorruptImage), never in a crash or an endless walk, and no
// name it returns contains a path separator or is "." or "..": such names
// are escaped (see safeName in engine/fs/reader/disc_text.h: separators and
// control characters become "_", "", "." and ".." become "_", "_." and "_..").

#include "engine/fs/project.h"
#include "engine/fs/sector_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pyrovane::fs {

enum class VolumeKind { Iso9660, Joliet, RockRidge, Udf };

struct DirEntry {
    std::string name; // UTF-8
    bool isDir = false;
    bool hidden = false;
    uint64_t size = 0;
    FileTime modified;
    FileTime created;
    FileTime accessed;
    uint32_t mode = 0;           // POSIX mode when Rock Ridge or UDF gives one
    std::vector<Extent> extents; // absolute sectors of the data on the medium
    bool embedded = false;       // UDF data embedded in the file entry
    std::vector<uint8_t> embeddedData; // the data when `embedded`

    // An extent with this address is allocated but not recorded (a sparse
    // UDF extent): it reads as zeros.
    static constexpr uint32_t kUnrecordedLba = 0xFFFFFFFF;
    // The sector that identifies the item on the medium (ISO 9660: the first
    // data sector; UDF: its file entry); used to notice directory cycles.
    uint64_t node = 0;
    // Set only by walks that report bad entries (BadEntries::Report): why
    // this item cannot be used. Its name and isDir are as far as the medium
    // tells; its size, extents and times are empty.
    std::string error;
};

// The El Torito boot catalog's default entry.
struct BootCatalogInfo {
    uint32_t catalogLba = 0;
    uint8_t platform = 0;     // 0 80x86, 1 PowerPC, 2 Mac, 0xEF EFI
    bool bootable = false;    // boot indicator 0x88
    uint8_t emulation = 0;    // 0 none, 1 1.2 MB, 2 1.44 MB, 3 2.88 MB floppy, 4 hard disk
    uint16_t loadSegment = 0; // 0 means the default 0x7C0
    uint8_t systemType = 0;
    uint16_t sectorCount = 0; // 512-byte sectors loaded
    uint32_t imageLba = 0;
    std::string developerId;  // ID string of the validation entry
};

// An item of the whole tree with its full disc path ("\a\b").
struct TreeEntry {
    std::string discPath;
    DirEntry entry;
};

struct VolumeInfo {
    bool hasIso = false, hasJoliet = false, hasRockRidge = false, hasUdf = false;
    bool hasElTorito = false;
    std::string isoLabel;   // primary volume identifier
    std::string jolietLabel;
    std::string udfLabel;   // logical volume identifier
    uint16_t udfRevision = 0; // 0x0102 .. 0x0260
    uint32_t isoVolumeSpaceSize = 0; // sectors, from the primary descriptor
    BootCatalogInfo boot;            // valid when hasElTorito
    uint32_t sessionStart = 0;
    uint64_t sessionEnd = 0; // the sector after the session's last one
};

// How a walk treats an entry whose own record is damaged.
enum class BadEntries {
    Fail,   // the walk fails with FsError(errCorruptImage)
    Report, // the entry is listed with DirEntry::error set and the walk goes on
};

class VolumeReader {
public:
    // Examines the session starting at `sessionStart` (0 for an image) and
    // ending before `sessionEnd`. Throws FsError: errNoFileSystem when
    // neither ISO 9660 nor UDF is found, errCorruptImage when the structures
    // found cannot be trusted. When one half of an ISO+UDF image is damaged,
    // the other half is used and the damaged one is reported absent.
    //
    // UDF anchors and a virtual (VAT) partition's table are looked for at the
    // session's start + 256 and at its end, never beyond it, so the reader of
    // an earlier session does not find a later session's UDF. A `sessionEnd`
    // of 0 means: the end the session's ISO 9660 descriptor gives (its volume
    // space size), or the end of the source when it has none; a caller that
    // knows the session's end (from the table of contents) passes it.
    VolumeReader(SectorSource& source, uint32_t sessionStart = 0, uint64_t sessionEnd = 0);
    ~VolumeReader();

    const VolumeInfo& info() const;

    // Which name space listings and reads use; the default prefers UDF, then
    // Rock Ridge, then Joliet, then plain ISO 9660. A kind the medium does
    // not hold is FsError errNoFileSystem.
    void use(VolumeKind kind);
    bool has(VolumeKind kind) const;
    VolumeKind inUse() const;

    // Lookups by disc path ("\" root, "\"-joined): in each folder a name
    // of the same letter case is taken before one that differs only in case.
    //
    // Every listing, lookup and walk runs against a budget proportional to
    // the medium (see ReadBudget in engine/fs/reader/medium.h): a volume
    // whose folders or files overlap so that reading it would take far more
    // than its size fails with FsError(errCorruptImage).

    // Lists a folder by disc path.
    std::vector<DirEntry> list(std::string_view discPath);
    // Lists a folder this reader returned (the root from stat("\\")), so a
    // caller that tells apart items of one name can walk on from each. With
    // BadEntries::Report a damaged record fails only its own entry.
    std::vector<DirEntry> list(const DirEntry& folder, BadEntries bad = BadEntries::Fail);
    // The entry at a disc path, or nothing; "\\" gives the root, whose name is empty.
    std::optional<DirEntry> stat(std::string_view discPath);
    // Every item below the root, depth first, each folder before its
    // contents, without recursion. A folder met twice (a cycle through an
    // ISO 9660 extent, a UDF file entry or a Rock Ridge relocation) or a
    // tree deeper than kMaxTreeDepth is FsError errCorruptImage. With
    // BadEntries::Report, a damaged record fails only its own entry, and a
    // folder whose contents cannot be read is listed with its error and
    // without children.
    std::vector<TreeEntry> listTree(BadEntries bad = BadEntries::Fail);
    static constexpr int kMaxTreeDepth = 1000;

    // Reads a file's bytes in order, at most 64 KiB at a time, into the
    // consumer. The entry's extents are checked against the medium, so an
    // entry built by the caller is safe too. A consumer may throw to stop.
    void readFile(const DirEntry& entry,
                  const std::function<void(const uint8_t* data, size_t size)>& consumer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pyrovane::fs
