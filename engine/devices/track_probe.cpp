#include "engine/devices/track_probe.h"

#include "engine/fs/fs_error.h"

namespace pyrovane::engine::devices {

fs::VolumeInfo probeFileSystems(fs::SectorSource& source, uint32_t trackStart)
{
    // The volume reader already recognises every name space the engine
    // writes and reads; a track it cannot open carries none we know.
    try {
        fs::VolumeReader reader(source, trackStart);
        return reader.info();
    } catch (const fs::FsError&) {
        return {};
    }
}

} // namespace pyrovane::engine::devices
