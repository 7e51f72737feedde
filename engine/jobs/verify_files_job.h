#pragma once

// Verification of a read session's items: each file at or below a disc
// path is read to its end. Each file read well and each failure is
// reported by its disc path ("\a\b.txt"); a folder whose contents cannot be
// listed is reported as a failure of its own.

#include "engine/jobs/job.h"
#include "engine/jobs/volume_folders.h"

#include <atomic>
#include <functional>
#include <string>

namespace pyrovane::engine::jobs {

struct VerifyEvents {
    std::function<void(const std::string& path)> fileRead;
    std::function<void(const std::string& path, const std::string& error)> failed;
};

class VerifyFilesJob {
public:
    VerifyFilesJob(fs::VolumeReader& reader, std::string source);

    // Failures inside the session are events, not the outcome: the outcome
    // fails only for a source path that is not one (eeInvalidArgument) or on
    // `stop` (eeAborted). Progress counts the bytes read.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events, const VerifyEvents& verify);

private:
    VolumeFolders folders_;
    std::string source_;
};

} // namespace pyrovane::engine::jobs
