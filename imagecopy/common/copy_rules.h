#pragma once

// Rules of the copy tools that need no window: the capacity of a blank
// medium, the blank tests of a destination, the texts of the source-disc
// panel, the disc a temporary image asks for, and the room an image needs.

#include <QString>

#include <cstdint>
#include <optional>

namespace pyrovane::imagecopy {

// A text of the language file: Translate(section, key, default).
QString tr3(const char* section, const char* key, const char* def);

// Bytes a blank medium of this type holds. The DVD and Blu-ray sizes are
// fixed; every other type (CDs, the HD DVD kinds, BD-R in random mode) takes
// the size the engine reports for the medium; an unknown medium holds 0.
double GetCapacity(int mediumTypeCode, double mediumSize);

// What the blank tests read of a destination medium.
struct DestinationFacts {
    int mediumTypeCode = 0;
    bool statusEmpty = false;      // MediumStatus is mtEmptyDisk
    double usedSize = 0;           // MediumUsedSize, bytes
    double freeSize = 0;           // MediumFreeSize, bytes
    double mediumSize = 0;         // MediumSize, bytes
    bool track1HasFileSystem = false; // ISO 9660 or UDF on track 1
};

// The direct copy's test: an empty status or nothing used is blank; a
// medium overwritten in place is also blank when all of its capacity is free
// (a formatted DVD+RW reports a used size that means nothing).
bool isBlankForDirectCopy(const DestinationFacts& d);
// The image stage's test: a medium overwritten in place is blank unless
// track 1 holds a file system; other media by their status or used size.
bool isBlankForImageBurn(const DestinationFacts& d);

// "500 KB" for more than 1 KiB and less than 1 MiB, else whole MiB ("0 MB",
// "1 MB", "4,482 MB"), with thousands separators.
QString dataSizeText(double bytes);

// The four value texts of the source-disc panel.
struct SourcePanelTexts {
    QString media = QStringLiteral("...");
    QString status = QStringLiteral("...");
    QString content = QStringLiteral("...");
    QString label = QStringLiteral("...");
};

// What the panel shows of a medium read.
struct SourceFacts {
    bool noDisc = true;          // no medium, or the query failed
    int mediumTypeCode = 0;
    QString mediumTypeText;      // the engine's name ("DVD+R")
    int mediumStatus = 0;        // TMediumStatus ordinal
    int extendedType = 0;        // TExtendedMediumType ordinal
    double usedSize = 0;         // bytes
    double sessionBytes = 0;     // the sessions' sectors x 2048
    QString volumeLabel;
};

// "No disc" alone without a medium; "Empty disc" for a blank one (label
// and size stay "..."); otherwise the label, the size and the status by the
// medium status, replaced by the kind of content for audio, mixed-mode,
// enhanced and multisession discs.
SourcePanelTexts sourcePanelTexts(const SourceFacts& facts);

// The kind of disc a temporary image of `bytes` needs: "CD-R/RW" up to
// 838,860,800 bytes, "DVD+-R/RW/DL" above.
QString imageDiscKind(std::int64_t bytes);
// "Disc required for the compilation: empty " + kind.
QString requiredDiscText(const QString& kind);

// Bytes an image of a medium takes: `sectors` (up to the end of its last
// session) of 2352 bytes in a BIN image, with room for its sheet and
// CD-Text packs, else of 2048 bytes.
std::int64_t imageBytesNeeded(std::int64_t sectors, bool bin, int tracks);
// Whether that many bytes fit: an unanswered query lets the copy go on (the
// engine then reports a full disk), an exactly equal answer fits.
bool imageFits(std::int64_t needed, std::optional<std::int64_t> available);

// The warning when the image does not fit: the first line says so, the
// second names the folder the image would be written to.
QString notEnoughSpaceText(const QString& folder);

} // namespace pyrovane::imagecopy
