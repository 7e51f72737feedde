/*
 * Decides what a disc image needs from its path, its size and the medium code, without touching a
 * window. The extension picks the road; a CUE sheet is measured by reading it together with the
 * files it names, another image by its file length. That byte count then feeds the capacity
 * display, the disc kind to ask for and the space test. The raw track list is worked out here too,
 * from tracks the caller has already read. Nothing is kept between calls.
 */
#include "imagecopy/scorvale/image_rules.h"

#include "engine/audio/audio_probe.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/image_error.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace pyrovane::scorvale {

namespace {

// Both limits are inclusive: spaceShortage tests with a strict greater-than, so an image of
// exactly this size still fits. spaceText prints the same constants, which keeps the message in
// step with the test.
constexpr std::int64_t kCdSpace = 840957664;
constexpr std::int64_t kDvdSpace = 4706074624LL;

QString upperSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toUpper();
}

// What the sheet reader is told a decoded file holds: the container's
// length as CD audio (44,100 frames of 4 bytes a second). Measuring and
// checking need no decoding pass; the burn decodes exactly.
images::CueReadOptions measuringOptions()
{
    images::CueReadOptions options;
    options.decodedSize = [](const std::filesystem::path& file, images::CueFileType) -> std::uint64_t {
        const engine::audio::PlayTime time = engine::audio::audioPlayTime(file);
        if (time.error.failed())
            throw images::ImageError(images::ImageErrorCode::Io, time.error.text);
        // Rounding up counts a started frame as a whole one: 1,000,001 microseconds are 44,100.04
        // frames, so 44,101 frames or 176,404 bytes.
        const auto frames = static_cast<std::uint64_t>(
            std::ceil(static_cast<double>(time.microseconds) * 44100.0 / 1000000.0));
        return frames * 4;
    };
    return options;
}

} // namespace

ImageKind imageKindOf(const QString& path)
{
    // Only the part after the last dot counts: "disc.iso.bin" is Cue, and a name without a dot is
    // Raw.
    const QString suffix = upperSuffix(path);
    if (suffix == QLatin1String("ISO"))
        return ImageKind::Iso;
    if (suffix == QLatin1String("CUE") || suffix == QLatin1String("BIN"))
        return ImageKind::Cue;
    return ImageKind::Raw;
}

bool isCueSheetPath(const QString& path)
{
    return upperSuffix(path) == QLatin1String("CUE");
}

QString cueSheetOf(const QString& imagePath)
{
    if (isCueSheetPath(imagePath))
        return imagePath;
    const std::filesystem::path image = imagePath.toStdString();
    const std::filesystem::path beside = images::sheetBeside(image);
    if (!beside.empty())
        return QString::fromStdString(beside.string());
    // completeBaseName drops just the last extension, so "a.b.bin" gives "a.b.cue" in the same
    // folder.
    const QFileInfo info(imagePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".cue"));
}

SheetMeasure measureCueSheet(const std::filesystem::path& sheet)
{
    SheetMeasure m;
    try {
        const images::CueSheet s = images::readCueSheet(sheet, measuringOptions());
        // Reached only once the whole sheet has been read, so a sheet that fails leaves bytes at 0
        // and ok false.
        for (const images::CueFile& f : s.files)
            m.bytes += static_cast<std::int64_t>(f.size);
        m.ok = true;
    } catch (const std::exception& e) {
        m.reason = QString::fromUtf8(e.what());
    }
    return m;
}

std::vector<std::filesystem::path> filesOutsideSheetFolder(const std::filesystem::path& sheet)
{
    try {
        return images::readCueSheet(sheet, measuringOptions()).pathsOutsideFolder();
    } catch (const std::exception&) {
        return {};
    }
}

std::int64_t imageFileSize(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // On failure file_size returns the largest unsigned value, so ec has to be tested before size
    // is used.
    return ec ? 0 : static_cast<std::int64_t>(size);
}

compilation::DiscUsage imageDiscUsage(std::int64_t size, int discIndex, const ImageUsageTexts& texts,
                                      const QLocale& locale)
{
    compilation::CapacityInput in;
    in.totalSize = size;
    in.discIndex = discIndex;
    compilation::DiscUsage u = compilation::computeDiscUsage(in, texts.capacity, locale);
    u.sizeText = texts.totalSize + QLatin1Char(' ') + u.sizeAmount;
    return u;
}

QString requiredDiscKindFor(std::int64_t size)
{
    // The limits rise and are inclusive, so the first one that holds the image wins; the order of
    // the tests matters.
    if (size <= 838860800LL)
        return QStringLiteral(" CD-R/RW");
    if (size <= compilation::DiscCapacityTable[1])
        return QStringLiteral(" DVD±R/RW");
    if (size <= compilation::DiscCapacityTable[2])
        return QStringLiteral(" DVD±R/RW DL");
    return QStringLiteral(" BD-R/RE DL");
}

bool isCdMedium(int code)
{
    return code >= 1 && code <= 3;
}

bool hasDvdSizeTest(int code)
{
    return code == 5 || (code >= 7 && code <= 11);
}

SpaceShortage spaceShortage(int code, std::int64_t size)
{
    if (isCdMedium(code) && size > kCdSpace)
        return SpaceShortage::Cd;
    if (hasDvdSizeTest(code) && size > kDvdSpace)
        return SpaceShortage::Dvd;
    return SpaceShortage::None;
}

QString spaceText(SpaceShortage shortage, std::int64_t size, const SpaceTexts& t, const QLocale& locale)
{
    // Any shortage other than Dvd gets the CD figure, None included, so ask for the text only
    // after spaceShortage has found one.
    const std::int64_t available = shortage == SpaceShortage::Dvd ? kDvdSpace : kCdSpace;
    return t.notEnough + QLatin1Char('\n') + compilation::formatWholeUnits(available, 1048576, locale)
        + QLatin1Char(' ') + t.mbAvailable + QStringLiteral(", ")
        + compilation::formatWholeUnits(size, 1048576, locale) + QLatin1Char(' ') + t.mbRequired
        + QLatin1Char('.');
}

void applyImageBurnOptions(const shell::ToolOptions& f, engine::TBurningOptions& options)
{
    // Widened before multiplying: 2048 MB are 2,147,483,648 bytes, one more than a 32-bit int can
    // hold.
    options.CacheSize = static_cast<std::int64_t>(f.Buffer) * 1048576;
    options.Switches.set(engine::osFinalize, f.Finalize);
    options.Switches.set(engine::osUnderrunProtection, f.BurnProof);
    options.Switches.set(engine::osPerformOPC, f.OPC);
}

shell::OptionsProfile imageOptionsProfile()
{
    shell::OptionsProfile p;
    p.replaceEmptyBootImage = false;
    p.hasMultiLabel = false;
    p.hasFileSystemPages = false;
    p.hasDatesPage = false;
    p.hasLabelsPage = false;
    p.finalizeKey = QStringLiteral("FinalizeISO");
    p.finalizeDefault = true;
    p.defaultResetsCache = false;
    return p;
}

int SectorSizeOf(engine::TRawwriteTrackFormat format)
{
    return format == engine::rtfMode1 ? 2048 : 2352;
}

std::vector<RawTrackEntry> rawTrackEntries(const std::vector<ImageTrack>& tracks, std::int64_t imageFileSize)
{
    std::int64_t total = 0;
    for (const ImageTrack& t : tracks)
        total += t.size * SectorSizeOf(t.format);
    // Example: one mode 1 track of 1,000 sectors at 0 makes 2,048,000 bytes. A file of 2,355,200
    // bytes holds more, so the list starts at -150 and a gap of 150 sectors precedes the track;
    // with a file of 2,048,000 bytes it starts at 0 without a gap.
    std::int64_t start = total < imageFileSize ? -150 : 0;
    std::int64_t offset = 0;
    int number = 1;
    std::vector<RawTrackEntry> entries;
    for (const ImageTrack& t : tracks) {
        const std::int64_t sector = SectorSizeOf(t.format);
        if (start != t.startLba) {
            const std::int64_t gap = t.startLba - start;
            entries.push_back({number, 0, t.format, start, gap, offset});
            // Not a running sum: after that gap of 150 sectors the track entry gets 150 * 2048 =
            // 307,200, and the entry after the track gets 2,048,000.
            offset = gap * sector;
        }
        entries.push_back({number, 1, t.format, t.startLba, t.size, offset});
        offset = t.size * sector;
        start = t.startLba + t.size;
        ++number;
    }
    return entries;
}

} // namespace pyrovane::scorvale
