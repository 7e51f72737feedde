/*
 * Turns facts about a disc, which the caller has already read, into yes-or-no answers, byte counts
 * and display texts. Nothing here queries a drive or keeps state between calls. GetCapacity
 * supplies the full size that the direct copy's blank test compares with the free size, while the
 * image stage's test hands its facts to the shell's own blank rule. For a temporary image,
 * imageBytesNeeded gives the figure that imageFits sets against the free room, and
 * notEnoughSpaceText words the refusal.
 */
#include "imagecopy/common/copy_rules.h"

#include "engine/burn_engine_records.h"
#include "shell/medium_class.h"
#include "shell/progress_display.h"
#include "shell/translation.h"

#include <cmath>

namespace pyrovane::imagecopy {

// The three strings are taken as Latin-1, so keep them to ASCII: a UTF-8 literal with accented
// letters would come out garbled.
QString tr3(const char* section, const char* key, const char* def)
{
    return shell::Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}

namespace {

// Room for the CUE sheet and the CD-Text packs beside a BIN image: a few
// kilobytes a track at most, with a margin for long file names.
constexpr std::int64_t kSheetBytes = 64 * 1024;
constexpr std::int64_t kSheetBytesPerTrack = 1024;

} // namespace

// The fixed sizes are whole multiples of 2048 bytes, and a double holds them exactly.
// isBlankForDirectCopy relies on that when it compares with ==.
double GetCapacity(int code, double mediumSize)
{
    using namespace engine;
    switch (code) {
    case mtcUnknown: return 0;
    case mtcDVD_R:
    case mtcDVD_RW_RO:
    case mtcDVD_RW:
    case mtcDVD_RW_SR: return 4706074624.0;
    case mtcDVD_RAM: return 4700307456.0;
    case mtcDVD_PLUS_RW:
    case mtcDVD_PLUS_R: return 4700372992.0;
    case mtcDVD_RDL_Plus:
    case mtcDVD_RWDL_Plus: return 8547991552.0;
    case mtcDVD_MRDL: return 8543666176.0;
    case mtcBluray_R:
    case mtcBluray_RE:
    case mtcBluray_ROM: return 25025314816.0;
    default: return mediumSize;
    }
}

bool isBlankForDirectCopy(const DestinationFacts& d)
{
    if (d.statusEmpty || d.usedSize == 0)
        return true;
    // The match must be exact: an overwritable mtcDVD_PLUS_RW needs 4,700,372,992 free bytes, and
    // one sector less makes it count as used.
    return shell::isOverwritable(d.mediumTypeCode) && GetCapacity(d.mediumTypeCode, d.mediumSize) == d.freeSize;
}

bool isBlankForImageBurn(const DestinationFacts& d)
{
    shell::BlankTestInput in;
    in.mediumTypeCode = d.mediumTypeCode;
    in.mediumStatusEmpty = d.statusEmpty;
    // Converting a negative double to an unsigned type is undefined, so a negative size is passed
    // on as 0.
    in.mediumUsedSize = d.usedSize > 0 ? static_cast<std::uint64_t>(d.usedSize) : 0;
    in.track1HasFileSystem = d.track1HasFileSystem;
    return shell::isBlankDisc(in);
}

QString dataSizeText(double bytes)
{
    // Both bounds are exclusive: 512,000 bytes give "500 KB", while exactly 1024 bytes fall
    // through to the MB line.
    if (bytes > 1024 && bytes < 1048576)
        return shell::formatThousands(bytes / 1024) + QLatin1Char(' ') + tr3("Strings2", "KB", "KB");
    return shell::formatThousands(bytes / 1048576) + QLatin1Char(' ') + tr3("Strings2", "MB", "MB");
}

SourcePanelTexts sourcePanelTexts(const SourceFacts& f)
{
    SourcePanelTexts t;
    if (f.noDisc || f.mediumTypeCode == engine::mtcUnknown) {
        t.media = tr3("Captions3", "NoDisc", "No disc");
        return t;
    }
    t.media = QString::fromStdString(shell::discTypeName(f.mediumTypeCode, f.mediumTypeText.toStdString()));
    // Both conditions must hold. A medium with another status but a used size of 0 is still shown
    // as empty.
    if (f.mediumStatus != engine::mtEmptyDisk && f.usedSize != 0) {
        t.label = f.volumeLabel;
        t.content = dataSizeText(f.sessionBytes);
        // A status outside these three leaves "..." in place unless the content kind below
        // replaces it. That second switch must stay after this one: an incomplete multisession
        // disc ends as "Multisession disc".
        switch (f.mediumStatus) {
        case engine::mtIncompleteDisk: t.status = tr3("v3.0", "IncompleteDisc", "Incomplete disc"); break;
        case engine::mtCompleteDisk: t.status = tr3("v3.0", "CompleteDisc", "Complete disc"); break;
        case engine::mtOther: t.status = tr3("Captions3", "Unknown", "Unknown"); break;
        default: break;
        }
        // The kind of content says more than the session status; these
        // names are not translated.
        switch (f.extendedType) {
        case engine::emtCD_Audio: t.status = QStringLiteral("Sonarel"); break;
        case engine::emtCD_Mixed: t.status = QStringLiteral("Mixed-mode disc"); break;
        case engine::emtCD_Extra: t.status = QStringLiteral("Enhanced disc"); break;
        case engine::emtMultisession: t.status = QStringLiteral("Multisession disc"); break;
        default: break;
        }
    } else {
        t.status = tr3("v3.0", "EmptyDisc", "Empty disc");
    }
    return t;
}

QString imageDiscKind(std::int64_t bytes)
{
    // The limit is 800 MiB (800 x 1,048,576) and belongs to the CD side.
    return bytes <= 838860800 ? QStringLiteral("CD-R/RW") : QStringLiteral("DVD+-R/RW/DL");
}

QString requiredDiscText(const QString& kind)
{
    return tr3("Messages", "Required", "Disc required for the compilation:") + QLatin1Char(' ')
        + tr3("Messages", "Empty", "empty") + QLatin1Char(' ') + kind;
}

std::int64_t imageBytesNeeded(std::int64_t sectors, bool bin, int tracks)
{
    if (sectors < 0)
        sectors = 0;
    if (!bin)
        return sectors * 2048;
    // With 300,000 sectors and 12 tracks this is 705,600,000 + 65,536 + 12,288 = 705,677,824
    // bytes; without `bin` the same sectors take 614,400,000.
    return sectors * 2352 + kSheetBytes + std::int64_t{std::max(tracks, 0)} * kSheetBytesPerTrack;
}

bool imageFits(std::int64_t needed, std::optional<std::int64_t> available)
{
    // The empty case is tested first because an empty optional must not be dereferenced.
    return !available || needed <= *available;
}

QString notEnoughSpaceText(const QString& folder)
{
    return tr3("Messages", "NotEnough", "There is not enough space on the disc.") + QLatin1Char('\n') + folder;
}

} // namespace pyrovane::imagecopy
