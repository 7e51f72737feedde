#pragma once

// UDF 1.02 to 2.60: anchor, volume descriptor sequence, partition maps
// (physical, virtual with its allocation table, sparable, metadata), file
// set, file entries and file identifier descriptors.

#include "engine/fs/reader/name_space.h"

#include <memory>

namespace pyrovane::fs::reader {

struct UdfSummary {
    std::string label;     // logical volume identifier
    uint16_t revision = 0; // 0x0102 .. 0x0260
};

// Finds a UDF volume in the session from `sessionStart` up to the sector
// before `sessionEnd`; nullptr when there is no anchor. Anchors are looked
// for at the session's start + 256 and + 512 and at its last sector and 256
// before it, a virtual partition's table in the last sectors of the session.
// A volume whose anchor is found but whose structures are broken throws
// FsError(errCorruptImage).
std::unique_ptr<NameSpace> openUdfVolume(Medium& medium, uint32_t sessionStart, uint64_t sessionEnd,
                                         UdfSummary& summary);

} // namespace pyrovane::fs::reader
