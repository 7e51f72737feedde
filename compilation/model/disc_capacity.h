#pragma once

// Disc sizes, the per-entry overhead of each file system and the arithmetic
// of the capacity display. The spanning and image tools share the table.

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

namespace pyrovane::compilation {

inline constexpr std::array<std::int64_t, 7> DiscCapacityTable = {
    737277952LL,   4706074624LL,  8547991552LL,  25025314816LL,
    50050629632LL, 100103356416LL, 128001769472LL};

// The size names of the disc-size list; index 0 takes the MB text, the others
// the GB text, appended without a blank.
QString discSizeName(int index, const QString& mb, const QString& gb);

// Bytes counted for every file and folder: index of the file-system list
// (0 UDF, 1 ISO, 2 ISO+UDF).
std::int64_t overheadPerEntry(int fsIndex);

struct CapacityInput {
    std::int64_t totalSize = 0;
    std::int64_t totalFiles = 0;
    std::int64_t totalFolders = 0;
    std::int64_t usedOnDisc = 0; // bytes already used on a continued disc
    int discIndex = 0;
    int fsIndex = 2;
};

struct CapacityTexts {
    QString freeSpace = QStringLiteral("Free space:");
    QString mbRequired = QStringLiteral("MB required");
    QString sizeOnDisc = QStringLiteral("Size on disc:");
    QString mb = QStringLiteral("MB");
    QString gb = QStringLiteral("GB");
    QString files = QStringLiteral("Files:");
    QString folders = QStringLiteral("Folders:");
};

struct DiscUsage {
    std::int64_t sizeOnDisc = 0; // S
    std::int64_t freeBytes = 0;  // F (negative when it does not fit)
    int percent = 0;             // P
    bool full = false;           // F <= 0: red wheel, "MB required"
    QString hint;                // "P%"
    QString freeText;            // lbl_Free
    QString sizeAmount;          // the size alone: "#,0 MB" up to 1 GiB, else "#.#0 GB"
    QString sizeText;            // lbl_Total
};

DiscUsage computeDiscUsage(const CapacityInput& in, const CapacityTexts& texts,
                           const QLocale& locale = QLocale());

// The done colour of a full wheel (red 220, green 73, blue 63).
inline constexpr std::uint32_t FullWheelColor = 4147676;

// The disc-size index that suits a medium: its type code and size in bytes.
// Unknown types keep the current index.
int discIndexForMedium(int mediumTypeCode, std::int64_t mediumSize, int currentIndex);

// "#,0" of bytes / unit: a whole number rounded to nearest, with separators.
QString formatWholeUnits(std::int64_t bytes, std::int64_t unit, const QLocale& locale);

} // namespace pyrovane::compilation
