#pragma once

#include "engine/foxburner_sdk.h"
#include "engine/fs/sector_source.h"

#include <cstdint>

namespace pyrovane::engine::devices {

// Which file systems a data track carries, from the fixed-place structures
// at its start: the ISO 9660 volume descriptors (primary, Joliet, El Torito
// boot record), Rock Ridge's marker in the root folder, and the UDF volume
// recognition sequence. Unreadable sectors count as absent.
TFileSystems probeFileSystems(fs::SectorSource& source, uint32_t trackStart);

} // namespace pyrovane::engine::devices
