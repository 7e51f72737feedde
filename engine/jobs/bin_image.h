#pragma once

// A CD as a BIN image with its CUE sheet: the BIN holds every track's
// 2352-byte sectors with the pregap of its INDEX 00, leaving out only the
// standard 150 sectors before the first track of each session (which every
// writer makes itself); the sheet names the BIN and gives the tracks, their
// modes, flags, ISRCs, index points, the disc's MCN and the sessions; the
// CD-Text goes as the lead-in's packs into a file beside it that CDTEXTFILE
// names, or as TITLE ... MESSAGE lines; the subchannel, when asked, into a
// file of 96 bytes a sector (P to W, 12 bytes each).
//
// The files appear together or not at all: each is written under a
// temporary name in its folder and renamed over its target once all of
// them are complete. A failed or stopped write leaves nothing under the
// target names, and files already there unchanged.

#include "engine/images/track_table.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pyrovane::fs {
class ReplacingFile;
}

namespace pyrovane::engine::jobs {

struct BinImageFiles {
    std::filesystem::path bin;
    // The subchannel file; empty for none.
    std::filesystem::path subchannel;
    // Write the sheet (the BIN's path with ".cue").
    bool sheet = true;
    // CD-Text as packs in a ".cdt" file beside the BIN that the sheet's
    // CDTEXTFILE names (the disc's cdTextPacks); otherwise its texts as
    // lines of the sheet.
    bool cdTextFile = true;
    // Sectors one read asks for.
    uint32_t readSectors = 64;
};

// The paths the files get: the sheet and the packs beside the BIN.
std::filesystem::path sheetPathOf(const std::filesystem::path& bin);
std::filesystem::path cdTextPathOf(const std::filesystem::path& bin);

// Reads `count` sectors from `lba`: 2352 bytes each, followed by 96 bytes
// of interleaved subchannel when `subchannel` is set. Throws to end the
// image (a sector that cannot be read, a stop).
using RawRead = std::function<void(int32_t lba, uint32_t count, bool subchannel, uint8_t* out)>;

// Writes the BIN image of `disc` whose sectors `read` gives. `progress`
// (may be empty) gets the sectors written so far and the BIN's total.
// Throws fs::FsError(errWriteFailed) for files that cannot be written or
// named, fs::FsError(errCancelled) once `stop` is set, images::ImageError
// for a track table no sheet can give, and what `read` throws.
void writeCdBinImage(const images::Disc& disc, const RawRead& read, const BinImageFiles& files,
                     const std::atomic<bool>* stop, const std::function<void(uint64_t done, uint64_t total)>& progress);

// Files written beside each other that appear all at once: each is written
// into a temporary file of its target's folder, and commit() names them all.
// Destroyed without a commit, it leaves nothing.
class FileGroup {
public:
    FileGroup();
    ~FileGroup();
    FileGroup(const FileGroup&) = delete;
    FileGroup& operator=(const FileGroup&) = delete;

    // A new file of the group; throws fs::FsError(errWriteFailed).
    fs::ReplacingFile& add(const std::filesystem::path& target);
    // Writes a whole small file of the group.
    void addText(const std::filesystem::path& target, const std::string& bytes);
    // Flushes every file to the disk and renames each over its target. When
    // one cannot be named, those named before it are removed again, so no
    // mixed set stays under the target names; throws fs::FsError.
    void commit();

private:
    std::vector<std::unique_ptr<fs::ReplacingFile>> files_;
};

} // namespace pyrovane::engine::jobs
