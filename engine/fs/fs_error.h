#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pyrovane::fs {

// Error codes of the builder and reader. The numbers the tools rely on are
// fixed; the rest are ours and only need to stay distinct.
enum FsErrorCode : int32_t {
    errNone = 0,
    errNotEnoughSpace = 145,        // the layout does not fit the free sectors
    errFileTooLargeForIso = 175,    // a file over 2 GB with ISO 9660 in the project (level 3 of
                                    // the ISO+UDF bridge splits it into extents instead)
    errSourceMissing = 0x1100,      // a source file cannot be opened
    errSourceChanged,               // a source changed size between Prepare and writing
    errSourceRead,                  // a source file could not be read
    errInvalidName,                 // a name the chosen file system cannot hold
    errPathNotFound,                // no folder or file at that disc path
    errAlreadyExists,               // an item of that name exists in the folder
    errBootImage,                   // the boot image is missing or unusable
    errWriteFailed,                 // the sink refused sectors
    errCancelled,                   // writing was stopped on request
    errTooDeep,                     // folder depth beyond what ISO 9660 allows
    errNotPrepared,                 // write called without a successful prepare
    errNoVideoTs,                   // a DVD-Video project without a complete \VIDEO_TS
    errCorruptImage = 0x1200,       // the reader met a structure it cannot trust
    errUnreadableSector,            // the sector source failed
    errNoFileSystem,                // no known file system on the medium
};

class FsError : public std::runtime_error {
public:
    FsError(int32_t code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int32_t code() const { return code_; }

private:
    int32_t code_;
};

} // namespace pyrovane::fs
