#pragma once

// One tree of names on a medium (ISO 9660, Joliet, Rock Ridge, UDF). A folder
// is listed from the DirEntry the parent listing gave for it, so every name
// space hands out folders with the extents of their contents.

#include "engine/fs/reader/medium.h"
#include "engine/fs/volume_reader.h"

#include <functional>
#include <vector>

namespace pyrovane::fs::reader {

class NameSpace {
public:
    virtual ~NameSpace() = default;
    virtual DirEntry root() = 0;
    // With `keepBad`, an entry whose own record is damaged (its extent leaves
    // the medium, its file entry or continuation area is broken) is handed
    // out with `error` set and the listing goes on; without it the first such
    // entry fails the listing. Damage to the folder itself (a record that
    // crosses its sector, an unreadable folder) always fails it, and so does
    // BudgetExceeded.
    virtual std::vector<DirEntry> list(const DirEntry& dir, bool keepBad = false) = 0;
};

using DataConsumer = std::function<void(const uint8_t* data, size_t size)>;

// Streams the first entry.size bytes of the entry's data. Throws
// errCorruptImage when the extents do not cover the size or leave the medium.
void readEntryData(Medium& medium, const DirEntry& entry, const DataConsumer& consumer);

// The whole data of a folder or table; more than `limit` bytes is corrupt.
std::vector<uint8_t> readEntryBytes(Medium& medium, const DirEntry& entry,
                                    uint64_t limit = kMaxStructureBytes);

} // namespace pyrovane::fs::reader
