#pragma once

// The engine set-up of the media tool, as plain functions over the engine's
// option records so that every row can be checked without a window: the
// project of each compilation kind and DVD-Video mode, and the burn options
// that Burn, the options dialog and a new compilation hand over.

#include "compilation/burn/burn_options.h"
#include "media/media_types.h"

namespace pyrovane::vidorra {

// How a DVD-Video compilation becomes a disc (the mode dialog's choice).
enum class DvdMode { Convert, VideoTsFolder, AsIs };

// The project of a new BDMV/AVCHD or MP3 compilation: AVCHD is UDF 2.50
// for Blu-ray players; MP3 is ISO 9660 level 1 with Joliet names and deep
// folders. Returns the project type; a DVD-Video compilation is set up by
// its mode instead (returns ptNone, records unchanged).
engine::TProjectType setUpCompilation(MediaKind kind, compilation::EngineOptionSet& engine);

// The project of a DVD-Video mode: ptVideoDVD to convert or to burn a
// VIDEO_TS folder; ISO 9660 level 3 with lower-case and long names bridged
// with UDF for the files as they are.
engine::TProjectType setUpDvdMode(DvdMode mode, compilation::EngineOptionSet& engine);

// The option fields into the records: the cache, closing the disc always,
// underrun protection and OPC by the settings, and the volume-descriptor
// texts that are not empty. Project type, ISO and UDF options stay as the
// compilation set them. Returns int_MaxChars (64 for MP3's Joliet names).
int applyBurnOptions(const shell::ToolOptions& fields, MediaKind kind, compilation::EngineOptionSet& engine);

} // namespace pyrovane::vidorra
