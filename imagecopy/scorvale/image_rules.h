#pragma once

// The rules of the image-burning tool that need no window: which road an
// image takes, how it is measured and shown against the chosen disc size,
// what the disc checks ask for, and the raw track list handed to the
// engine. The window and the road only ask and show what these decide.

#include "compilation/model/disc_capacity.h"
#include "engine/burn_engine_records.h"
#include "shell/settings.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pyrovane::scorvale {

// --- The image ---------------------------------------------------------------

// The engine road of an image, by its extension in any letter case:
// ".iso" is written whole, ".cue" and ".bin" go through their CUE sheet,
// anything else is read as a raw image.
enum class ImageKind { Iso, Cue, Raw };
ImageKind imageKindOf(const QString& path);

// Whether the path names a CUE sheet (".cue" in any case).
bool isCueSheetPath(const QString& path);

// The sheet a cue burn adds: a sheet itself; for a ".bin" the sheet of the
// same name beside it (".cue" in any letter case), else that name with
// ".cue", which the engine then refuses as missing.
QString cueSheetOf(const QString& imagePath);

// What measuring a CUE sheet found: the bytes of the files it names (the
// CD audio a WAVE, MP3 or AIFF file decodes to, as its container gives its
// length), or why the sheet cannot be burnt.
struct SheetMeasure {
    bool ok = false;
    std::int64_t bytes = 0;
    QString reason; // the reader's text: names the line or the file at fault
};
SheetMeasure measureCueSheet(const std::filesystem::path& sheet);

// Paths of the sheet's files that leave its folder (absolute, "..", a link
// out); empty also when the sheet cannot be read.
std::vector<std::filesystem::path> filesOutsideSheetFolder(const std::filesystem::path& sheet);

// The size of an image as its folder lists it; 0 when it cannot be read.
std::int64_t imageFileSize(const std::filesystem::path& path);

// --- The capacity display -------------------------------------------------------

struct ImageUsageTexts {
    QString totalSize = QStringLiteral("Total size:");
    compilation::CapacityTexts capacity;
};

// The wheel and the two lines for an image of `size` bytes on the disc
// size `discIndex` (cb_Disc): sizeText is "Total size: ...", freeText the
// free or missing megabytes.
compilation::DiscUsage imageDiscUsage(std::int64_t size, int discIndex, const ImageUsageTexts& texts,
                                      const QLocale& locale = QLocale());

// --- The checks before a burn ------------------------------------------------

// The kind that ends "Disc required for the compilation: empty": an image up
// to 838,860,800 bytes needs a CD, up to a DVD's and a double-layer DVD's
// capacity those, anything larger a Blu-ray disc.
QString requiredDiscKindFor(std::int64_t size);

// Medium-type groups the checks test.
bool isCdMedium(int mediumTypeCode);
bool hasDvdSizeTest(int mediumTypeCode);

// The space test: a CD takes at most 840,957,664 bytes, a DVD of the
// tested group 4,706,074,624; double-layer DVDs, DVD-ROM, DVD-RAM and
// Blu-ray media are not tested here.
enum class SpaceShortage { None, Cd, Dvd };
SpaceShortage spaceShortage(int mediumTypeCode, std::int64_t size);

struct SpaceTexts {
    QString notEnough = QStringLiteral("There is not enough space on the disc.");
    QString mbAvailable = QStringLiteral("MB is available");
    QString mbRequired = QStringLiteral("MB is required");
};
// "There is not enough space on the disc." + line break + "802 MB is available,
// 820 MB is required." (the available figure is the fixed one of the test).
QString spaceText(SpaceShortage shortage, std::int64_t size, const SpaceTexts& texts,
                  const QLocale& locale = QLocale());

// --- The engine's options ---------------------------------------------------------

// The burn settings as the engine's options: the cache in MB; osFinalize,
// osUnderrunProtection and osPerformOPC by Finalize, BurnProof and OPC.
// Every other switch keeps its value.
void applyImageBurnOptions(const shell::ToolOptions& fields, engine::TBurningOptions& options);

// The option keys of this tool: the burn page alone (Eject, FinalizeISO,
// BurnProof, OPC, Cache, Verify, LowSpeed), FinalizeISO on when missing,
// and Default keeps the cache size shown.
shell::OptionsProfile imageOptionsProfile();

// --- The raw road ----------------------------------------------------------------

// One track of the image as the engine lists it.
struct ImageTrack {
    std::int64_t startLba = 0;
    std::int64_t size = 0; // sectors
    engine::TRawwriteTrackFormat format = engine::rtfMode1;
};

// Bytes a sector of the format takes in the image: 2048 for mode 1 user
// data, 2352 for every raw format.
int SectorSizeOf(engine::TRawwriteTrackFormat format);

// One AddRawTrack call.
struct RawTrackEntry {
    int number = 0;
    int index = 0; // 0 a gap before the track, 1 the track
    engine::TRawwriteTrackFormat format = engine::rtfMode1;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int64_t offset = 0; // the byte length of the entry before (0 for the first)
    bool operator==(const RawTrackEntry&) const = default;
};

// The raw track list of an image's tracks (in session and track order): the
// list starts at 0, or at -150 when the tracks hold fewer bytes than the
// file (the file then holds the 150 sectors before track 1 too); a track
// that does not start where the one before ended gets a gap entry first.
std::vector<RawTrackEntry> rawTrackEntries(const std::vector<ImageTrack>& tracks, std::int64_t imageFileSize);

} // namespace pyrovane::scorvale
