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

// Finds a UDF volume in the session starting at `sessionStart`; nullptr when
// there is no anchor. A volume whose anchor is found but whose structures are
// broken throws FsError(errCorruptImage).
std::unique_ptr<NameSpace> openUdfVolume(Medium& medium, uint32_t sessionStart, UdfSummary& summary);

} // namespace pyrovane::fs::reader
