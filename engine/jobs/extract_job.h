#pragma once

// Extraction: a file or a folder of a read session copied into a folder of
// the local file system (see target_folder.h for what keeps the writing
// inside it). A folder is merged into a folder of its name that is there
// already; a file replaces one of its name. Links and special files on the
// medium are not extracted. Names that the target's file system would take
// for one (differing only in letter case, on a folder that ignores case)
// get " (2)" before the extension.

#include "engine/devices/device.h"
#include "engine/jobs/job.h"
#include "engine/jobs/volume_folders.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pyrovane::engine::jobs {

struct ExtractOptions {
    std::string source;                  // disc path of the file or folder
    std::filesystem::path targetFolder;  // an existing folder
    // Tests only: take the target as ignoring letter case (or not) instead
    // of probing it.
    std::optional<bool> targetIgnoresCase;
    // Where the reader's sectors are stored as they are (a plain image
    // file): file data is then read straight from that file. Null: read
    // through the reader.
    devices::StoredSectorSource* stored = nullptr;
};

class ExtractJob {
public:
    ExtractJob(fs::VolumeReader& reader, ExtractOptions options);
    // Through folders the caller keeps (and may have read already).
    ExtractJob(VolumeFolders& folders, ExtractOptions options);

    // Checks the source path: an empty, "." or ".." part is refused
    // (eeInvalidArgument) before anything is read.
    static Outcome checkSource(const std::string& source);

    // Whether the job writes at most one file of at most `bytes` bytes (or
    // nothing, for a link): a job short enough to run where it is asked
    // for. False when the source cannot be found.
    bool writesAtMost(uint64_t bytes);

    // Progress counts the bytes of the files written. Setting `stop` ends
    // the job as aborted; the file being written then is not left behind.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    void extract(const std::atomic<bool>& stop, const JobEvents& events);

    std::unique_ptr<VolumeFolders> own_;
    VolumeFolders& folders_;
    ExtractOptions options_;
};

} // namespace pyrovane::engine::jobs
