#pragma once

#include "engine/fs/name_space_writer.h"

#include <cstdint>
#include <memory>

namespace pyrovane::fs {

// The UDF name space of an image (revisions 1.02 to 2.60; physical, virtual
// and sparable partitions; the metadata partition of 2.50 and 2.60). In an
// ISO+UDF image it describes the same file extents as ISO 9660.
std::unique_ptr<NameSpaceWriter> makeUdfWriter(const BuildOptions& options);

// The partition type an image of that revision actually gets: 1.02 knows
// neither virtual nor sparable partitions, so it records a physical one, and
// a BDMV/AVCHD disc (BuildOptions::avchdDisc) always gets a physical one,
// with the metadata partition of 2.50 and 2.60 over it. Callers that report
// the file system use this, not the requested type.
TUDFPartitionType effectiveUdfPartition(TUDFVersion version, TUDFPartitionType requested, bool avchdDisc = false);

// The revision number as UDF records it (0x0102 .. 0x0260).
uint16_t udfRevision(TUDFVersion version);

} // namespace pyrovane::fs
