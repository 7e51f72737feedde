/*
 * Works out how full a chosen disc would be and words the result for display. computeDiscUsage
 * adds a per-entry allowance to the byte total, subtracts that and the space already used from the
 * disc's capacity, and formats the outcome in the given locale. The other functions name a disc
 * size or pick one for a medium, using indices into the same capacity table.
 */
#include "compilation/model/disc_capacity.h"

namespace pyrovane::compilation {

QString discSizeName(int index, const QString& mb, const QString& gb)
{
    static const char* const names[] = {"CD 700",        "DVD 4.7",        "DVD DL 8.5",
                                        "Blu-ray 25",    "Blu-ray DL 50",  "Blu-ray XL 100",
                                        "Blu-ray XL 128"};
    // The bound must follow the length of names; only entry 0 takes the megabyte unit, and an
    // index out of range gives an empty string.
    if (index < 0 || index > 6)
        return {};
    return QLatin1String(names[index]) + (index == 0 ? mb : gb);
}

// Any index other than 0 and 1 gets the largest of the three allowances.
std::int64_t overheadPerEntry(int fsIndex)
{
    switch (fsIndex) {
    case 0: return 3247;
    case 1: return 1073;
    default: return 4330;
    }
}

// Adds half a unit before dividing: with a unit of 1048576, 1572864 bytes give 2. Negative values
// are negated first because integer division truncates towards zero, so -1572864 gives -2.
QString formatWholeUnits(std::int64_t bytes, std::int64_t unit, const QLocale& locale)
{
    // Round half away from zero on whole numbers, without going through double.
    const std::int64_t whole = bytes >= 0 ? (bytes + unit / 2) / unit : -((-bytes + unit / 2) / unit);
    return locale.toString(static_cast<qlonglong>(whole));
}

DiscUsage computeDiscUsage(const CapacityInput& in, const CapacityTexts& t, const QLocale& locale)
{
    constexpr std::int64_t MiB = 1048576;
    constexpr std::int64_t GiB = 1073741824;
    DiscUsage u;
    const int disc = (in.discIndex >= 0 && in.discIndex < int(DiscCapacityTable.size())) ? in.discIndex : 0;
    // Folders cost as much as files: 3 files and 1 folder with 1000000 bytes and fsIndex 1 give
    // 1000000 + 4 * 1073 = 1004292.
    u.sizeOnDisc = in.totalSize + (in.totalFiles + in.totalFolders) * overheadPerEntry(in.fsIndex);
    u.freeBytes = DiscCapacityTable[disc] - u.sizeOnDisc - in.usedOnDisc;
    // Exactly 0 free bytes already counts as full. A negative value is the shortfall, negated
    // below to show it as a positive amount.
    u.full = u.freeBytes <= 0;
    if (u.full) {
        u.percent = 100;
        u.hint = QStringLiteral("100%");
        u.freeText = t.freeSpace + QLatin1Char(' ') + formatWholeUnits(-u.freeBytes, MiB, locale)
            + QLatin1Char(' ') + t.mbRequired;
    } else {
        const double used = double(u.sizeOnDisc + in.usedOnDisc);
        // The divisor is the disc's capacity again. The cast drops the fraction, so 99.9 shows as
        // 99 and 100 is left to the full case.
        u.percent = int(used / (used + double(u.freeBytes)) * 100.0);
        u.hint = QString::number(u.percent) + QLatin1Char('%');
        u.freeText = t.freeSpace + QLatin1Char(' ') + formatWholeUnits(u.freeBytes, MiB, locale)
            + QLatin1Char(' ') + t.mb;
    }
    QString amount;
    if (u.sizeOnDisc <= GiB) {
        amount = formatWholeUnits(u.sizeOnDisc, MiB, locale) + QLatin1Char(' ') + t.mb;
    } else {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        amount = plain.toString(double(u.sizeOnDisc) / double(GiB), 'f', 2) + QLatin1Char(' ') + t.gb;
    }
    u.sizeAmount = amount;
    u.sizeText = t.sizeOnDisc + QLatin1Char(' ') + amount + QStringLiteral(" (") + t.files
        + QLatin1Char(' ') + locale.toString(static_cast<qlonglong>(in.totalFiles))
        + QStringLiteral(", ") + t.folders + QLatin1Char(' ')
        + locale.toString(static_cast<qlonglong>(in.totalFolders)) + QLatin1Char(')');
    return u;
}

int discIndexForMedium(int code, std::int64_t size, int current)
{
    if (code >= 1 && code <= 3)
        return 0;
    if (code >= 15 && code <= 17)
        return 2;
    if (code >= 4 && code <= 11)
        return 1;
    if (code >= 18 && code <= 21) {
        int index = 3;
        // Each later test overrides the earlier one, so the table's entries 4 to 6 must ascend; a
        // size equal to an entry selects it, and anything below entry 4 stays at 3.
        if (size >= DiscCapacityTable[4])
            index = 4;
        if (size >= DiscCapacityTable[5])
            index = 5;
        if (size >= DiscCapacityTable[6])
            index = 6;
        return index;
    }
    // Codes outside the ranges above keep the current choice.
    return current;
}

} // namespace pyrovane::compilation
