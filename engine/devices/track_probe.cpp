#include "engine/devices/track_probe.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/volume_reader.h"

namespace pyrovane::engine::devices {

TFileSystems probeFileSystems(fs::SectorSource& source, uint32_t trackStart)
{
    // The volume reader already recognises every name space the engine
    // writes and reads; a track it cannot open carries none we know.
    TFileSystems found;
    try {
        fs::VolumeReader reader(source, trackStart);
        const fs::VolumeInfo& info = reader.info();
        if (info.hasIso)
            found.include(fstISO9660);
        if (info.hasJoliet)
            found.include(fstJoliet);
        if (info.hasRockRidge)
            found.include(fstRockRidge);
        if (info.hasUdf)
            found.include(fstUDF);
        if (info.hasElTorito)
            found.include(fstBootable);
    } catch (const fs::FsError&) {
    }
    return found;
}

} // namespace pyrovane::engine::devices
