#pragma once

#include "engine/fs/name_space_writer.h"

#include <memory>

namespace pyrovane::fs {

// The UDF name space of an image (revisions 1.02 to 2.60; physical, virtual
// and sparable partitions; the metadata partition of 2.50 and 2.60). In an
// ISO+UDF image it describes the same file extents as ISO 9660.
std::unique_ptr<NameSpaceWriter> makeUdfWriter(const BuildOptions& options);

} // namespace pyrovane::fs
