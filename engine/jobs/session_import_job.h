#pragma once

// Reading a written session: what its file system holds, its folders, and
// its tree imported into a project whose burn continues the session (the
// imported files keep their extents on the medium, so the new session
// refers to their data instead of writing it again).

#include "engine/devices/device.h"
#include "engine/fs/fs_options.h"
#include "engine/fs/volume_reader.h"

#include <memory>
#include <string>
#include <vector>

namespace pyrovane::fs {
class Project;
}

namespace pyrovane::engine::jobs {

class SessionImportJob {
public:
    // Opens session `session` (0: the last) of the medium in `device`.
    // Throws DeviceError (no medium, no such session, a medium that cannot
    // be read) or fs::FsError when no file system can be read there.
    SessionImportJob(devices::Device& device, int session);
    ~SessionImportJob();

    const fs::VolumeInfo& volume() const { return reader_->info(); }
    fs::VolumeReader& reader() const { return *reader_; }
    uint32_t sessionStart() const { return start_; }

    // Whether a project of these name spaces may continue the session: it
    // holds the same ones (ISO 9660 only, UDF only, or both).
    bool fits(fs::FileSystemKind kind) const;

    // The entries of a folder ("\" the root, letter case ignored).
    std::vector<fs::DirEntry> list(const std::string& folder);

    // Replaces the tree of `project` by the session's.
    void importInto(fs::Project& project);

private:
    void importFolder(fs::Project& project, const std::string& folder);

    std::unique_ptr<fs::SectorSource> source_;
    std::unique_ptr<fs::VolumeReader> reader_;
    uint32_t start_ = 0;
};

} // namespace pyrovane::engine::jobs
