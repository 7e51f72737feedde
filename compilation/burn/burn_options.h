#pragma once

// Mapping of the data tool's option fields onto the engine's option sets.
// The mapping works on the option records alone, so every row of the setting
// tables can be checked without a window or a device. A setting outside its
// table leaves the record's previous value, as the engine keeps it.

#include "engine/burn_engine.h"
#include "shell/settings.h"

#include <QString>

namespace pyrovane::compilation {

// Item indexes of the file-system box `cb_FS`.
enum class FsChoice { Udf = 0, Iso = 1, IsoUdf = 2 };

// The engine's four option records; default-constructed they hold the
// component's values before the first call.
struct EngineOptionSet {
    engine::TBurningOptions Options;
    engine::TUDFOptions UDFOptions;
    engine::TISOInfo ISOInfo;
    engine::TBootInfo BootInfo;

    static EngineOptionSet of(const engine::TBurnEngine& sdk);
    void storeInto(engine::TBurnEngine& sdk) const;
};

// The project type of a burn. A boot disc is always an ISO project, whatever
// the (hidden) file-system box shows.
engine::TProjectType projectTypeFor(bool bootMode, FsChoice fs);

// Copies the option fields into the records and returns the new name limit
// `int_MaxChars` of the prepare walk. `fileSystemsInBootMode`: the UDF
// choice and the Joliet and Rock Ridge switches are applied for a boot
// compilation too (the spanning tool does so).
int applyBurnOptions(const shell::ToolOptions& fields, bool bootMode, FsChoice fs,
                     EngineOptionSet& engine, bool fileSystemsInBootMode = false);

// The eight volume-descriptor texts that are not empty go to the engine;
// an empty one leaves the engine's text as it is.
void copyVolumeDescriptorTexts(const shell::ToolOptions& fields, engine::TISOInfo& iso);

// Name limit for the names written with a project type and options.
int maxNameChars(engine::TProjectType type, const EngineOptionSet& engine);

// The file-system text of the log head ("ISO Level 2 + Joliet + UDF 2.01").
QString fileSystemText(engine::TProjectType type, const EngineOptionSet& engine);

} // namespace pyrovane::compilation
