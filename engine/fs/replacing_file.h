#pragma once

// A file written in full before it appears under its name. Its bytes go into
// an unnamed temporary file in the target's folder (O_TMPFILE), which
// commit() gives a name and renames over the target; a write that ends any
// other way, a crash or a kill included, leaves nothing behind.
//
// Where the folder's file system has no unnamed files, a hidden named one
// (".NAME.XXXXXX" beside the target) is used instead, locked with flock
// while it is written. Opening the next file for the same target removes
// every such temporary file of that target whose lock can be taken: no live
// writer holds it, so it is what a killed one left.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace pyrovane::fs {

class ReplacingFile {
public:
    // Throws FsError(errWriteFailed) when neither kind of temporary file can
    // be made in the target's folder.
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile(); // without a successful commit(), the temporary file goes
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Appends bytes; throws FsError(errWriteFailed) with the system's reason.
    void write(const uint8_t* data, size_t size);
    // Closes the file and puts it under the target's name, replacing any file
    // there. Throws FsError(errWriteFailed); the target is then unchanged.
    void commit();

    int fd() const { return fd_; }
    const std::filesystem::path& target() const { return target_; }
    // True while the bytes go into an unnamed file.
    bool unnamed() const { return unnamed_; }

    // Tests only: behave as on a file system without unnamed files.
    static void refuseUnnamedFilesForTesting(bool refuse);

    // Removes the temporary files of `target` that no live writer holds;
    // returns how many were removed.
    static int removeStaleTemporaries(const std::filesystem::path& target);

private:
    void discard() noexcept;
    [[noreturn]] void fail(const std::string& doing, int error);

    std::filesystem::path target_;
    std::filesystem::path temp_; // the named temporary file, when one is used
    int fd_ = -1;
    bool unnamed_ = false;
};

} // namespace pyrovane::fs
