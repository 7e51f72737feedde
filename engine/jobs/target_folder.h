#pragma once

// A folder of the local file system that files read from a medium or an
// image are written into, so that nothing lands outside it whatever the
// medium holds:
// - every name is one component of at most 255 bytes (longer ones are
//   shortened at a character boundary, keeping the extension);
// - each folder level is opened relative to its parent without following
//   links, so a link already in the target leads nowhere;
// - no link is made;
// - a file is written under a temporary name in its folder and renamed into
//   place only when it is complete: a failed or stopped write leaves no
//   partial file, and an existing file stays as it was until the new one
//   replaces it.

#include "engine/fs/project.h"
#include "engine/jobs/volume_folders.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pyrovane::engine::jobs {

class TargetFolder {
public:
    // Opens an existing folder; the path itself may pass through links (it
    // is the folder the user chose). Throws DeviceError(eeWriteFailed).
    explicit TargetFolder(const std::filesystem::path& folder);
    ~TargetFolder();
    TargetFolder(TargetFolder&& other) noexcept;
    TargetFolder& operator=(TargetFolder&&) = delete;
    TargetFolder(const TargetFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The sub-folder `name`: an existing folder is taken as it is (its
    // contents are merged with what is written), a missing one is made.
    // Anything else of that name (a file, a link) fails with eeWriteFailed.
    TargetFolder child(const std::string& name, bool* created = nullptr) const;

    // Writes file `name`: `fill` hands the bytes to the writer it is given,
    // in order; then the file gets `modified` as its time and replaces what
    // was there. Anything `fill` throws removes the temporary file and
    // passes on.
    using Writer = std::function<void(const uint8_t* data, size_t size)>;
    void writeFile(const std::string& name, const fs::FileTime& modified,
                   const std::function<void(const Writer&)>& fill) const;
    // The same with the open temporary file handed to `fill`, which writes
    // into it at its position (a copy inside the kernel).
    void writeFileFd(const std::string& name, const fs::FileTime& modified,
                     const std::function<void(int fd)>& fill) const;

    // Sets the time of the sub-folder `name`.
    void setFolderTime(const std::string& name, const fs::FileTime& modified) const;

    // The names of the items the folder holds now (temporary files of
    // writes under way left out).
    std::vector<std::string> entryNames() const;

    // Whether the folder's file system takes names that differ only in
    // letter case for one (vfat, exFAT): found by making a probe file.
    bool ignoresCase() const;

private:
    bool probeIgnoresCase() const;
    TargetFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    static void checkName(const std::string& name);
    // writeFileFd through a file without a name; false, with nothing done,
    // where the folder cannot have one.
    bool writeUnnamedFile(const std::string& name, const fs::FileTime& modified,
                          const std::function<void(int fd)>& fill) const;

    int fd_ = -1;
    std::filesystem::path path_;
};

} // namespace pyrovane::engine::jobs
