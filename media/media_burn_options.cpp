/*
 * Turns the kind of compilation, the DVD mode and the user's settings into engine options. The
 * functions change only the record they are given; the caller must store it in the engine and set
 * the returned project type.
 */
#include "media/media_burn_options.h"

namespace pyrovane::vidorra {

using namespace pyrovane::engine;

TProjectType setUpCompilation(MediaKind kind, compilation::EngineOptionSet& e)
{
    switch (kind) {
    case MediaKind::Avchd:
        e.UDFOptions.Version = uv250;
        e.UDFOptions.IsAvchdDisc = true;
        return ptUDFDVD;
    case MediaKind::Mp3:
        e.ISOInfo.AllowManyDirectories = true;
        e.ISOInfo.AllowLongISO9660Names = false;
        e.ISOInfo.Level = ilLevel1;
        e.Options.Switches.include(osJolietFileSystem);
        return ptData;
    case MediaKind::Dvd: break;
    }
    return ptNone;
}

TProjectType setUpDvdMode(DvdMode mode, compilation::EngineOptionSet& e)
{
    // Converting and burning a ready folder share one project type and leave the ISO options
    // alone.
    if (mode != DvdMode::AsIs)
        return ptVideoDVD;
    e.ISOInfo.Level = ilLevel3;
    e.ISOInfo.AllowLowercaseNames = true;
    e.ISOInfo.AllowLongISO9660Names = true;
    return ptISOUDF;
}

int applyBurnOptions(const shell::ToolOptions& f, MediaKind kind, compilation::EngineOptionSet& e)
{
    TBurnSwitches& sw = e.Options.Switches;
    // Shifting by 20 turns mebibytes into bytes: 8 becomes 8388608. The cast comes first so that
    // large values do not overflow an int.
    e.Options.CacheSize = static_cast<int64_t>(f.Buffer) << 20;
    sw.include(osFinalize);
    // set() writes the setting either way, so a switch turned off by the user is cleared too.
    sw.set(osUnderrunProtection, f.BurnProof);
    sw.set(osPerformOPC, f.OPC);
    compilation::copyVolumeDescriptorTexts(f, e.ISOInfo);
    return mediaType(kind).maxNameChars;
}

} // namespace pyrovane::vidorra
