#pragma once

// The two forms of the medium file view (see TMediumFileView): the engine's
// own file-system reader over a medium's sectors, and a mounted medium.

#include "engine/burn_engine_records.h"
#include "engine/devices/device.h"
#include "engine/fs/sector_source.h"
#include "engine/fs/volume_reader.h"

#include <memory>
#include <string>

namespace pyrovane::engine {

// A disc path of a folder as TFileEntry.FilePath gives it: without a
// trailing "\", "" for the root.
QString folderPathOf(const QString& folder);
// A reader entry of `folder` as the component's record.
TFileEntry fileEntryOf(const fs::DirEntry& entry, const QString& folder);

// Reads the session starting at `sessionStart` and ending before
// `sessionEnd` (0: where its file system says). Throws fs::FsError when no
// file system can be read there.
std::unique_ptr<TMediumFileView> openReaderFileView(std::unique_ptr<fs::SectorSource> source, uint32_t sessionStart,
                                                   uint64_t sessionEnd = 0);

// Files below a mount point; disc paths never lead outside it.
std::unique_ptr<TMediumFileView> openMountedFileView(const std::string& mountPoint);

// The files of the medium in `device`: through its mount point when the
// system has mounted it; for a disc of audio tracks one "TrackNN.cda" file
// per track (the track's raw sectors); else the reader over its last session. Throws
// DeviceError without a medium or a session, FsError without a file system.
std::unique_ptr<TMediumFileView> openFileView(devices::Device& device);

} // namespace pyrovane::engine
