#pragma once

// The one error type of the image library. Every refusal of hostile or broken
// input ends here with a code the caller can branch on and a text that names
// the place (the sheet line, the chunk, the file) for the user.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pyrovane::images {

enum class ImageErrorCode {
    Io,                 // a file could not be opened, read or written
    FileMissing,        // a file a sheet or image names does not exist
    NotRegularFile,     // a FIFO, a device or a folder where a file was named
    FileOutsideFolder,  // a sheet names a file outside its folder and the caller did not allow it
    SheetTooLarge,      // a sheet over the size bound
    SheetSyntax,        // a line the sheet reader refuses (line() names it)
    UnsupportedMode,    // a track mode or sector size the library does not handle
    PartialDataSector,  // a data track that does not end on a whole sector
    TrackPastFileEnd,   // an index or track beyond the end of its file
    InvalidTrackTable,  // numbering, order or addresses that cannot be a disc
    CorruptImage,       // a structure of an image file that cannot be trusted
    UnsupportedChunk,   // a compression or chunk kind the reader does not decode
    UnknownFormat,      // no reader recognises the file
    OutOfRange,         // a read outside the image's sectors
    WrongSectorKind,    // user data asked of a sector that has none (audio, form 2)
    CdTextTooLarge,     // more packs than a lead-in holds
    CdTextCorrupt,      // packs that cannot be decoded
};

class ImageError : public std::runtime_error {
public:
    ImageError(ImageErrorCode code, const std::string& text, int line = 0)
        : std::runtime_error(text), code_(code), line_(line)
    {
    }
    ImageErrorCode code() const { return code_; }
    // The 1-based sheet line at fault, 0 when the error is not about a line.
    int line() const { return line_; }

private:
    ImageErrorCode code_;
    int line_;
};

} // namespace pyrovane::images
