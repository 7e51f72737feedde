#pragma once

#include "engine/fs/sector_source.h"
#include "engine/fs/volume_reader.h"

#include <cstdint>

namespace pyrovane::engine::devices {

// Which file systems a data track carries (ISO 9660, Joliet, Rock Ridge,
// UDF, an El Torito boot record), as the volume reader finds them from the
// track's start. A track it cannot read or trust carries none.
fs::VolumeInfo probeFileSystems(fs::SectorSource& source, uint32_t trackStart);

} // namespace pyrovane::engine::devices
