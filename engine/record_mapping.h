#pragma once

// Maps between the component's records and options and those of the device
// layer, the jobs and the file-system builder.

#include "engine/burn_engine_records.h"
#include "engine/devices/device.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/project.h"
#include "engine/fs/volume_reader.h"
#include "engine/devices/sector_reading.h"
#include "engine/images/track_table.h"
#include "engine/jobs/data_burn_job.h"
#include "engine/jobs/disc_copy_job.h"
#include "engine/jobs/session_import_job.h"

#include <optional>

namespace pyrovane::engine {

TMediumTypeCode typeCodeOf(devices::MediumType type);
devices::WriteMode writeModeOf(TWriteMethod method);
TDeviceInfo deviceInfoOf(const devices::DriveInfo& drive);
TDeviceInfo deviceInfoOf(const devices::DriveInfo& drive, const devices::DriveFeatures& features);
TMediumInfo mediumInfoOf(const devices::MediumState& medium);
// Session `number` (from 1) of the medium; DeviceError(eeNoSession) when it has none.
TSessionInfo sessionInfoOf(const devices::MediumState& medium, int number);
// Track `number` of the medium in `device`, with the file systems a data
// track holds; DeviceError without a medium or that track.
TTrackInfo trackInfoOf(devices::Device& device, int number);
// The records of a disc image read as a medium (a raw project's image): a
// closed CD-ROM; DeviceError(eeNoSession) for a session or track it lacks.
TMediumInfo mediumInfoOf(const images::Disc& disc);
TSessionInfo sessionInfoOf(const images::Disc& disc, int number);
TTrackInfo trackInfoOf(const images::Disc& disc, int number);
TFileSystems fileSystemsOf(const fs::VolumeInfo& volume);
// What a session's volume says; false when it holds no such file system.
bool isoVolumeInfoOf(const fs::VolumeInfo& volume, TISOVolumeInfo& out);
bool udfVolumeInfoOf(const fs::VolumeInfo& volume, TUDFVolumeInfo& out);
// A project item as the arrangement event shows it.
TFileEntry fileEntryOf(const fs::Node& node);
// An item of a continued session as GetImportedItems lists it.
TImportedItem importedItemOf(const jobs::ImportedItem& item);
// The builder's file order from the arrangement event's question, asked in
// both directions: does the first entry go before the second?
fs::FileOrder fileOrderOf(std::function<bool(const TFileEntry& first, const TFileEntry& second)> goesFirst);

// Nothing for an invalid time.
std::optional<fs::FileTime> fileTimeOf(const QDateTime& time);

// The project types a data burn writes: ptData, ptUDFDVD, ptISOUDF.
bool isDataProject(TProjectType type);
// What Prepare and Burn write as a file system: the data projects and a
// DVD-Video disc (which continues no session).
bool isFileSystemProject(TProjectType type);

// What a data burn of `type` with these options writes, and how.
struct DataBurnSettings {
    TProjectType type = ptData;
    const TBurningOptions& burning;
    const TISOInfo& iso;
    const TUDFOptions& udf;
    const TBootInfo& boot;
    int speed = 0; // KB/s, 0 the drive's choice
};
jobs::DataBurnOptions dataBurnOptionsOf(const DataBurnSettings& settings);

devices::ReadPolicy readPolicyOf(const TReadErrorCorrectionParams& params);

// What CopyDisk's arguments and the component's options ask of a copy.
struct DiscCopySettings {
    TWriteMethod writeMethod = wmDefault;
    TReadMode readMode = rmUserData;
    bool verify = false;
    bool eject = false;
    int verifySectors = 8;
    bool fullCapacity = true;
    const TBurningOptions& burning;
    const TReadErrorCorrectionParams& reading;
    int speed = 0; // KB/s, 0 the drive's choice
};
jobs::DiscCopyOptions discCopyOptionsOf(const DiscCopySettings& settings);
fs::FileSystemKind fileSystemKindOf(TProjectType type);

} // namespace pyrovane::engine
