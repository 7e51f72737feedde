/*
 * Translates the tool's option fields into the engine's four option records and derives the name
 * length limit and the log's file-system text from them. The caller takes a snapshot of the
 * records, has the fields applied to it, and stores it back. Numeric settings pass through lookup
 * tables or range checks, and a value that fails leaves the record as it was. The name limit is
 * worked out last because it depends on the Joliet switch and ISO level just set.
 */
#include "compilation/burn/burn_options.h"

#include <array>
#include <limits>
#include <optional>

namespace pyrovane::compilation {

using namespace pyrovane::engine;

namespace {

// Looks a setting up in its table; nullopt when it lies outside.
template <typename T, std::size_t N>
std::optional<T> fromTable(const std::array<T, N>& table, int value)
{
    // Both ends are checked before the cast, since a negative index would turn into a huge one.
    // With the four ISO levels, 3 gives ilLevelRomeo while 4 and -1 give nullopt.
    if (value < 0 || value >= static_cast<int>(N))
        return std::nullopt;
    return table[static_cast<std::size_t>(value)];
}

// A setting is the row number in its table, so reordering rows changes what existing settings
// mean: UDFVersion 3 selects uv201. New rows belong at the end.
constexpr std::array udfVersions{uv102, uv150, uv200, uv201, uv250, uv260};
constexpr std::array udfPartitions{upPhysical, upVirtual, upSparable};
constexpr std::array isoLevels{ilLevel1, ilLevel2, ilLevel3, ilLevelRomeo};
constexpr std::array bootPlatforms{bp80x86, bpPowerPC, bpMac};
constexpr std::array bootEmulations{beNone, be12MB, be144MB, be288MB, beHDD};

// A decimal number of the boot settings that fits its 16-bit field in the
// boot catalogue; anything else keeps the engine's value.
std::optional<uint16_t> bootNumber(const QString& text)
{
    // The text is read as unsigned base 10 after trimming: " 1984 " gives 1984, 65535 still fits,
    // and 65536, "-1", "0x10" or an empty text give nullopt.
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 10);
    if (!ok || value > std::numeric_limits<uint16_t>::max())
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

void copyIfSet(const QString& text, QString& identifier)
{
    if (!text.isEmpty())
        identifier = text;
}

} // namespace

EngineOptionSet EngineOptionSet::of(const TBurnEngine& sdk)
{
    // The values are matched by position, so their order must follow the member order of
    // EngineOptionSet.
    return {sdk.Options, sdk.UDFOptions, sdk.ISOInfo, sdk.BootInfo};
}

void EngineOptionSet::storeInto(TBurnEngine& sdk) const
{
    // Whole records are replaced, so a set not taken from this engine with of() would also
    // overwrite settings the mapping never touches.
    sdk.Options = Options;
    sdk.UDFOptions = UDFOptions;
    sdk.ISOInfo = ISOInfo;
    sdk.BootInfo = BootInfo;
}

TProjectType projectTypeFor(bool bootMode, FsChoice fs)
{
    if (bootMode)
        return ptData;
    switch (fs) {
    case FsChoice::Udf: return ptUDFDVD;
    case FsChoice::Iso: return ptData;
    case FsChoice::IsoUdf: break;
    }
    // IsoUdf arrives here through its break, as does a value outside the enum.
    return ptISOUDF;
}

int applyBurnOptions(const shell::ToolOptions& f, bool bootMode, FsChoice fs, EngineOptionSet& e,
                     bool fileSystemsInBootMode)
{
    TBurnSwitches& sw = e.Options.Switches;
    // Buffer is scaled by 2^20, so 8 becomes 8388608. Widening to 64 bits before the shift keeps
    // large settings from overflowing an int.
    e.Options.CacheSize = static_cast<int64_t>(f.Buffer) << 20;

    // A boot compilation normally skips this block, so the UDF choice and the Joliet and Rock
    // Ridge switches keep the engine's values.
    if (!bootMode || fileSystemsInBootMode) {
        if (f.AutoUDF) {
            e.UDFOptions.Version = uv201;
            e.UDFOptions.PartitionType = upPhysical;
        } else {
            if (auto v = fromTable(udfVersions, f.UDFVersion))
                e.UDFOptions.Version = *v;
            if (auto p = fromTable(udfPartitions, f.UDFPartition))
                e.UDFOptions.PartitionType = *p;
        }
        if (f.AutoISO) {
            sw.exclude(osJolietFileSystem);
            sw.exclude(osRockRidgeFileSystem);
        } else if (f.ISOFileSystem >= 0 && f.ISOFileSystem <= 2) {
            // The two extensions exclude each other: 0 clears both, 1 sets Joliet only, 2 sets
            // Rock Ridge only. Any other number leaves both switches alone.
            sw.set(osJolietFileSystem, f.ISOFileSystem == 1);
            sw.set(osRockRidgeFileSystem, f.ISOFileSystem == 2);
        }
    }
    if (bootMode) {
        TBootInfo& b = e.BootInfo;
        b.BootIndicator = true;
        if (f.AutoBoot) {
            b.DeveloperID = QStringLiteral("Pyrovane Boot Loader");
            b.LoadSegment = 1984;
            b.PlatformID = bp80x86;
            b.SectorCount = 1;
            b.Emulation = be144MB;
        } else {
            // Copied even when empty, unlike the volume descriptor texts; the numbers and table
            // choices below keep the old value when they do not fit.
            b.DeveloperID = f.Bootmessage;
            if (auto segment = bootNumber(f.Segment))
                b.LoadSegment = *segment;
            if (auto platform = fromTable(bootPlatforms, f.Bootplatform))
                b.PlatformID = *platform;
            if (auto sectors = bootNumber(f.Sectors))
                b.SectorCount = *sectors;
            if (auto emulation = fromTable(bootEmulations, f.Emulation))
                b.Emulation = *emulation;
        }
    }

    sw.set(osFinalize, f.Finalize);
    sw.set(osUnderrunProtection, f.BurnProof);
    sw.set(osPerformOPC, f.OPC);

    if (bootMode) {
        e.Options.BootImage = f.BootImage;
        sw.include(osBootable);
    }

    TISOInfo& iso = e.ISOInfo;
    // Automatic mode sets level and directory depth but leaves AddSuffix at the engine's value.
    if (f.AutoISO) {
        iso.AllowManyDirectories = true;
        iso.Level = ilLevel2;
    } else {
        if (auto level = fromTable(isoLevels, f.FileLength))
            iso.Level = *level;
        iso.AllowManyDirectories = f.Depth;
        iso.AddSuffix = f.Ext;
    }

    copyVolumeDescriptorTexts(f, iso);

    // Must follow all changes above. For a plain ISO project with AutoISO, Joliet is off and the
    // level is 2, so the result is 31; with IsoUdf the same fields give 127.
    return maxNameChars(projectTypeFor(bootMode, fs), e);
}

void copyVolumeDescriptorTexts(const shell::ToolOptions& f, TISOInfo& iso)
{
    copyIfSet(f.Abstr, iso.AbstractFileIdentifier);
    copyIfSet(f.App, iso.ApplicationIdentifier);
    copyIfSet(f.Bibl, iso.BiblioIdentifier);
    copyIfSet(f.Copyr, iso.CopyrightFileIdentifier);
    copyIfSet(f.DataPrep, iso.DataPreparerIdentifier);
    copyIfSet(f.Publisher, iso.PublisherIdentifier);
    copyIfSet(f.VolumeSet, iso.SetIdentifier);
    copyIfSet(f.SystemID, iso.SystemIdentifier);
}

int maxNameChars(TProjectType type, const EngineOptionSet& e)
{
    if (type != ptData)
        return 127;
    // Joliet takes precedence over the ISO level: level 1 alone gives 12, level 1 with Joliet
    // gives 64.
    if (e.Options.Switches.contains(osJolietFileSystem))
        return 64;
    switch (e.ISOInfo.Level) {
    case ilLevel1: return 12;
    case ilLevel2: return 31;
    case ilLevel3: return 127;
    // ISO 9660:1999 names may be longer than level 3 allows; 128 keeps the
    // limit positive and above the level-3 value.
    case ilLevelRomeo: return 128;
    }
    // Reached only when Level holds a value outside the enumerators handled above.
    return 127;
}

QString fileSystemText(TProjectType type, const EngineOptionSet& e)
{
    static const char* const udfNames[] = {"UDF 1.02", "UDF 1.50", "UDF 2.0",
                                           "UDF 2.01", "UDF 2.50", "UDF 2.60"};
    // The enum value serves as the row of udfNames, so both must keep the same order; a value
    // outside 0 to 5 shows the first name instead of reading past the table.
    const int version = static_cast<int>(e.UDFOptions.Version);
    const QString udf = QString::fromLatin1(udfNames[version >= 0 && version < 6 ? version : 0]);
    if (type == ptUDFDVD)
        return udf;

    // Every level other than 1 and 2 is shown as level 3, ilLevelRomeo included.
    QString text = e.ISOInfo.Level == ilLevel1   ? QStringLiteral("ISO Level 1")
                   : e.ISOInfo.Level == ilLevel2 ? QStringLiteral("ISO Level 2")
                                                 : QStringLiteral("ISO Level 3");
    if (e.Options.Switches.contains(osJolietFileSystem))
        text += QStringLiteral(" + Joliet");
    // Only the combined type adds the UDF part: level 1 without Joliet and with row 4 gives "ISO
    // Level 1 + UDF 2.50".
    if (type == ptISOUDF)
        text += QStringLiteral(" + ") + udf;
    return text;
}

} // namespace pyrovane::compilation
