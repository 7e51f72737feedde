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

// One item of an imported session, as the project holds it. Items come
// depth first, each folder before its contents.
struct ImportedItem {
    std::string path;     // its disc path in the project ("\a\b")
    std::string discName; // its name on the disc; the project's differs only after a clash
    bool isDir = false;
    bool hidden = false;
    uint64_t size = 0;
    fs::FileTime modified;
    // Set when its record on the disc is damaged: the item is not in the
    // project (a folder then holds nothing of its contents either).
    std::string error;

    // The name the project gives it: the last component of `path`.
    std::string name() const;
};

class SessionImportJob {
public:
    // Opens session `session` (0: the last) of the medium in `device`.
    // Throws DeviceError (no medium, no such session, a medium that cannot
    // be read) or fs::FsError when no file system can be read there.
    SessionImportJob(devices::Device& device, int session);
    ~SessionImportJob();

    const fs::VolumeInfo& volume() const { return reader_->info(); }
    fs::VolumeReader& reader() const { return *reader_; }
    // The sectors the reader reads.
    fs::SectorSource& source() const { return *source_; }
    uint32_t sessionStart() const { return start_; }

    // Whether a project of these name spaces may continue the session: it
    // holds the same ones (ISO 9660 only, UDF only, or both).
    bool fits(fs::FileSystemKind kind) const;

    // The entries of a folder ("\" the root, letter case ignored).
    std::vector<fs::DirEntry> list(const std::string& folder);

    // Replaces the tree of `project` by the session's, read in one bounded
    // walk: a session whose folders loop, nest without end or would take
    // far more reading than the medium holds throws FsError
    // (errCorruptImage) and leaves `project` empty. A damaged record fails
    // only its own item (listed with its error, not in the project). Names
    // that the project, which ignores letter case, cannot hold side by side
    // ("File.txt" beside "file.txt") are numbered as a compilation numbers
    // its clashing names: "file2.txt", a folder "case2".
    std::vector<ImportedItem> importInto(fs::Project& project);

private:

    std::unique_ptr<fs::SectorSource> source_;
    std::unique_ptr<fs::VolumeReader> reader_;
    uint32_t start_ = 0;
};

} // namespace pyrovane::engine::jobs
