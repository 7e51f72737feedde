#pragma once

// Reads the file systems of a medium or image: ISO 9660 (Joliet and Rock
// Ridge preferred when present, multi-extent files) and UDF 1.02 to 2.60
// (physical, virtual, sparable and metadata partitions). Hostile input ends
// in FsError(errCorruptImage), never in a crash or an endless walk, and no
// name it returns contains a path separator or is "." or "..".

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
};

struct VolumeInfo {
    bool hasIso = false, hasJoliet = false, hasRockRidge = false, hasUdf = false;
    bool hasElTorito = false;
    std::string isoLabel;   // primary volume identifier
    std::string jolietLabel;
    std::string udfLabel;   // logical volume identifier
    uint16_t udfRevision = 0; // 0x0102 .. 0x0260
    uint32_t isoVolumeSpaceSize = 0; // sectors, from the primary descriptor
};

class VolumeReader {
public:
    // Examines the session starting at `sessionStart` (0 for an image; the
    // last session's start for a multisession medium). Throws FsError.
    VolumeReader(SectorSource& source, uint32_t sessionStart = 0);
    ~VolumeReader();

    const VolumeInfo& info() const;

    // Which name space listings and reads use; the default prefers UDF, then
    // Rock Ridge, then Joliet, then plain ISO 9660.
    void use(VolumeKind kind);
    VolumeKind inUse() const;

    // Lists a folder by disc path ("\" root, "\"-joined, letter case ignored).
    std::vector<DirEntry> list(std::string_view discPath);
    // The entry at a disc path, or nothing.
    std::optional<DirEntry> stat(std::string_view discPath);
    // Reads a file's bytes in order, `chunk` at a time, into the consumer.
    void readFile(const DirEntry& entry,
                  const std::function<void(const uint8_t* data, size_t size)>& consumer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pyrovane::fs
