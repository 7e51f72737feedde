#pragma once

// CUE sheets: the engine's one reader and its writer.
//
// The reader takes this dialect: commands in any case; FILE (BINARY audio
// little-endian, MOTOROLA audio big-endian; WAVE, MP3 and AIFF only recorded,
// for AUDIO tracks, decoded by the caller); TRACK (AUDIO, MODE1/2048,
// MODE1/2352, MODE2/2336, MODE2/2352; numbers from 1 rising by one); INDEX
// (01 required, numbers rising by one, "mm:ss:ff" from the FILE's start);
// PREGAP and POSTGAP (generated sectors); FLAGS (DCP 4CH PRE SCMS); ISRC;
// CATALOG; TITLE PERFORMER SONGWRITER COMPOSER ARRANGER MESSAGE (for the disc
// before the first TRACK, else for the track); CDTEXTFILE (its packs, which
// the text lines override); REM, of which "REM SESSION nn" starts session nn
// with the next TRACK. Anything else fails naming its line.
//
// Addresses: the first FILE's start is LBA 0 (track 1's standard 150-sector
// pregap is not in the sheet); a later session's sheet content starts the
// standard session gap after the previous session's end, its first track's
// standard 150-sector pregap again not in the sheet.

#include "engine/images/track_table.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pyrovane::images {

constexpr uint64_t kMaxCueSheetSize = 16 * 1024 * 1024;

enum class CueFileType { Binary, Motorola, Wave, Mp3, Aiff };
bool isDecodedType(CueFileType type); // WAVE, MP3, AIFF
const char* cueFileTypeName(CueFileType type);

struct CueFile {
    std::string name;            // as the sheet writes it
    std::filesystem::path path;  // resolved against the sheet's folder
    CueFileType type = CueFileType::Binary;
    bool outsideFolder = false;  // absolute, "..", or a link that leads out of the folder
    uint64_t size = 0;           // bytes; for decoded types the PCM bytes the caller reported
    int line = 0;
};

// Where a run of disc sectors comes from.
struct SectorExtent {
    int32_t lba = 0;
    uint32_t count = 0;
    int file = -1;               // index into CueSheet::files; -1: generated (zeros)
    uint64_t offset = 0;         // byte offset of the first sector in the file
    uint32_t sectorSize = 2352;  // bytes a sector takes in the file
    uint32_t lastSectorBytes = 0; // bytes of the last sector in the file; less than sectorSize
                                  // for a short audio end, which is padded with zeros
};

struct CueSheet {
    Disc disc;
    std::vector<CueFile> files;
    std::vector<SectorExtent> extents; // rising, disjoint; the sectors from LBA 0 on
    std::filesystem::path cdTextFile;  // empty without CDTEXTFILE
    bool cdTextFileOutsideFolder = false;

    // Every path of the sheet that leaves its folder; the caller decides
    // whether to read them (AllowFilesOutsideCueFolder).
    std::vector<std::filesystem::path> pathsOutsideFolder() const;
};

// PCM bytes (44.1 kHz, 16-bit, stereo) of a WAVE, MP3 or AIFF file; throws
// to refuse the file.
using DecodedSizeFunction = std::function<uint64_t(const std::filesystem::path&, CueFileType)>;

struct CueReadOptions {
    // Needed for sheets with WAVE, MP3 or AIFF files; without it such a
    // sheet is refused.
    DecodedSizeFunction decodedSize;
};

// Reads a sheet file; throws ImageError (SheetSyntax with the line, FileMissing
// naming the file, NotRegularFile, SheetTooLarge, PartialDataSector,
// TrackPastFileEnd, UnsupportedMode, Io, CdTextCorrupt).
CueSheet readCueSheet(const std::filesystem::path& sheet, const CueReadOptions& options = {});
// The same for sheet text whose FILEs resolve against `folder`; `sheetPath`
// (may be empty) gives the name for the single-missing-FILE rule.
CueSheet parseCueSheet(std::string_view bytes, const std::filesystem::path& folder,
                       const std::filesystem::path& sheetPath, const CueReadOptions& options = {});

// The sheet of an image beside it: same base name, ".cue" in any letter case.
std::filesystem::path sheetBeside(const std::filesystem::path& image);
// The regular file beside `path` with its base name and the extension `ext`
// (without the dot) in any letter case, the exact spelling first; empty when
// there is none.
std::filesystem::path fileBeside(const std::filesystem::path& path, std::string_view ext);

// -- Writing ---------------------------------------------------------------

struct CueWriteOptions {
    std::string binName;      // the FILE line's name, "NAME.bin"
    // CD images hold 2352-byte sectors (AUDIO, MODE1/2352, MODE2/2352);
    // false for DVD and BD images of 2048-byte sectors (MODE1/2048).
    bool rawSectors = true;
    // With a name, "CDTEXTFILE" names the packs file and no text lines are
    // written; without, the disc's texts become TITLE ... MESSAGE lines.
    std::string cdTextFileName;
};

// The runs of disc sectors the BIN holds, in file order: every track with the
// pregap of its INDEX 00, except the standard 150 sectors before the first
// track of each session.
struct BinRun {
    int32_t lba = 0;
    uint32_t count = 0;
};
std::vector<BinRun> binLayout(const Disc& disc);

// The sheet text: UTF-8 without a byte-order mark, LF line ends. A double
// quote inside a value becomes an apostrophe, a control character a blank.
std::string writeCueSheet(const Disc& disc, const CueWriteOptions& options);
// The quoting rule alone.
std::string cueValue(std::string_view text);

} // namespace pyrovane::images
