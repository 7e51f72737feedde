/*
 * Carries settings between an IniDocument and the plain structs ToolOptions and WindowSettings;
 * settingsFilePath only names the file. Reads supply a default for each key and check integers
 * before narrowing them. Tools share the main section, and an OptionsProfile says which groups of
 * keys a tool writes, so the keys of other groups stay untouched. Reading is wider than writing:
 * many keys are loaded whatever the profile says. Window geometry has a section of its own, while
 * device, colour and similar choices live in the main one.
 */
#include "shell/settings.h"

#include "platform/app_paths.h"
#include "shell/ini_file.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace pyrovane::shell {

namespace {

std::int16_t readSmall(const IniDocument& ini, const QString& key, std::int16_t def)
{
    const long long v = ini.readInteger(kMainSection, key, def);
    // Checked while still wide: 40000 would otherwise wrap to -25536. Only the range of the type
    // is tested, so a number that fits but matches no known choice passes through.
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        return def;
    return std::int16_t(v);
}

} // namespace

std::optional<int> readPresentInt(const IniDocument& ini, const QString& section,
                                  const QString& key, int def)
{
    // Presence is tested first because readInt cannot tell a missing key from one that holds the
    // default.
    if (!ini.value(section, key))
        return std::nullopt;
    return readInt(ini, section, key, def);
}

int readInt(const IniDocument& ini, const QString& section, const QString& key, int def)
{
    // Read as a wider type so that 3000000000, for example, is seen as out of range and gives the
    // default instead of a wrapped number.
    const long long v = ini.readInteger(section, key, def);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return def;
    return int(v);
}

std::filesystem::path settingsFilePath()
{
    return platform::settingsFolder() / "pyrovane.ini";
}

// Fills the struct in place. bool_LowSpeed and int_Copy are not touched, and fields behind a
// profile flag that is off keep what they held before, so a reused struct does not return to its
// defaults there.
void readOptions(const IniDocument& ini, const OptionsProfile& profile, const QDateTime& now,
                 const QString& programFolder, ToolOptions& o)
{
    const QString& s = kMainSection;
    o.int_Copies = 1;
    o.bool_OptimalSpeed = ini.readBool(s, QStringLiteral("Optimal"), false);
    o.Sleep = ini.readBool(s, QStringLiteral("Sleep"), true);
    o.SaveLog = ini.readBool(s, QStringLiteral("SaveLog"), true);
    o.int_Date = readInt(ini, s, QStringLiteral("Dates"), 0);
    // The caller passes one moment, so the compilation time and the defaults of the three custom
    // times agree exactly.
    o.date_Compilation = now;
    if (profile.hasMultiLabel)
        o.MultiLabel = ini.readBool(s, QStringLiteral("MultiLabel"), false);
    if (profile.hasLogFile)
        o.LogFile = ini.readBool(s, QStringLiteral("LogFile"), false);
    o.Confirm = ini.readBool(s, QStringLiteral("Confirm"), true);
    o.date_CustomCreated = ini.readDateTime(s, QStringLiteral("Created"), now);
    o.date_CustomModified = ini.readDateTime(s, QStringLiteral("Modified"), now);
    o.date_CustomAccessed = ini.readDateTime(s, QStringLiteral("Accessed"), now);
    o.BurnProof = ini.readBool(s, QStringLiteral("BurnProof"), true);
    o.Eject = ini.readBool(s, QStringLiteral("Eject"), true);
    // Both the key and its default come from the profile, so tools with different keys can keep
    // separate finalize choices in the same section.
    if (profile.hasFinalize)
        o.Finalize = ini.readBool(s, profile.finalizeKey, profile.finalizeDefault);
    o.Verify = ini.readBool(s, QStringLiteral("Verify"), false);
    o.OPC = ini.readBool(s, QStringLiteral("OPC"), true);

    o.BootImage = ini.readString(s, QStringLiteral("BootImage"), QString());
    // A missing key and a stored empty one are treated alike. With the program folder /opt/tool
    // the result is /opt/tool/Dos622.img, and a later writeOptions stores that full path unless
    // the field is changed first.
    if (o.BootImage.isEmpty() && profile.replaceEmptyBootImage)
        o.BootImage = QDir(programFolder).filePath(QStringLiteral("Dos622.img"));
    o.AutoBoot = ini.readBool(s, QStringLiteral("AutoBoot"), true);
    o.Emulation = readSmall(ini, QStringLiteral("Emulation"), 2);
    o.Bootplatform = readSmall(ini, QStringLiteral("Bootplatform"), 0);
    // Sectors and Segment stay text, so no number check happens here; code that uses them has to
    // convert them.
    o.Sectors = ini.readString(s, QStringLiteral("Sectors"), QStringLiteral("1"));
    o.Segment = ini.readString(s, QStringLiteral("Segment"), QStringLiteral("1984"));
    o.Bootmessage = ini.readString(s, QStringLiteral("Bootmessage"), QStringLiteral("Pyrovane Boot Loader"));
    o.AutoISO = ini.readBool(s, QStringLiteral("AutoISO"), true);
    o.ISOFileSystem = readSmall(ini, QStringLiteral("ISOFileSystem"), 1);
    o.FileLength = readSmall(ini, QStringLiteral("FileLength"), 2);
    o.Depth = ini.readBool(s, QStringLiteral("Depth"), true);
    o.Ext = ini.readBool(s, QStringLiteral("Ext"), true);
    o.AutoUDF = ini.readBool(s, QStringLiteral("AutoUDF"), true);
    o.UDFVersion = readSmall(ini, QStringLiteral("UDFVersion"), 3);
    o.UDFPartition = readSmall(ini, QStringLiteral("UDFPartition"), 0);
    o.Abstr = ini.readString(s, QStringLiteral("Abstr"), QString());
    o.App = ini.readString(s, QStringLiteral("App"), QStringLiteral("Pyrovane"));
    o.Bibl = ini.readString(s, QStringLiteral("Bibl"), QString());
    o.Copyr = ini.readString(s, QStringLiteral("Copyr"), QString());
    o.DataPrep = ini.readString(s, QStringLiteral("DataPrep"), QString());
    o.Publisher = ini.readString(s, QStringLiteral("Publisher"), QString());
    o.VolumeSet = ini.readString(s, QStringLiteral("VolumeSet"), QString());
    o.SystemID = ini.readString(s, QStringLiteral("SystemID"), QString());
    // The key varies with the profile, so tools given different keys keep separate label
    // templates.
    o.str_DiscTitle = ini.readString(s, profile.labelKey, QStringLiteral("%time%_%dd%%mm%%yyyy%"));

    // The cache is held in 32 bits; a stored value outside that range (or
    // negative) is not a cache size and gives the default.
    const long long cache = ini.readInteger(s, QStringLiteral("Cache"), 128);
    // The negative test must come before the cast, which would turn -1 into 4294967295. Zero is
    // accepted as a stored size.
    o.Buffer = (cache < 0 || cache > std::numeric_limits<std::uint32_t>::max())
        ? 128u : std::uint32_t(cache);
    if (profile.hasVideoPage) {
        // Values outside 0..3 are kept as read; dvdModeIsNtsc and dvdModeWithTvSystem give them a
        // meaning.
        o.int_Pal = readInt(ini, s, QStringLiteral("PAL"), 0);
        o.bool_DVDVideo = ini.readBool(s, QStringLiteral("ResizeVideo"), true);
    }
}

// Each group is written only under its profile flag. Optimal, Sleep, SaveLog and Confirm are left
// out on purpose: they belong to the launcher, and writing them would put this tool's older copy
// over its choice.
void writeOptions(IniDocument& ini, const OptionsProfile& profile, const ToolOptions& o)
{
    const QString& s = kMainSection;
    if (profile.hasDatesPage) {
        ini.writeInteger(s, QStringLiteral("Dates"), o.int_Date);
        // For the other modes the stored custom times stay in the document, and readOptions still
        // loads them, so they are there again when the user returns to custom times.
        if (o.int_Date == 2) {
            ini.writeDateTime(s, QStringLiteral("Created"), o.date_CustomCreated);
            ini.writeDateTime(s, QStringLiteral("Modified"), o.date_CustomModified);
            ini.writeDateTime(s, QStringLiteral("Accessed"), o.date_CustomAccessed);
        }
    }
    if (profile.hasMultiLabel)
        ini.writeBool(s, QStringLiteral("MultiLabel"), o.MultiLabel);
    if (profile.hasLogFile)
        ini.writeBool(s, QStringLiteral("LogFile"), o.LogFile);
    if (profile.hasBurnPage) {
        // Storing the finalize switch takes both the burn page and hasFinalize, while reading it
        // asks for hasFinalize alone.
        if (profile.hasFinalize)
            ini.writeBool(s, profile.finalizeKey, o.Finalize);
        ini.writeBool(s, QStringLiteral("Verify"), o.Verify);
        ini.writeBool(s, QStringLiteral("OPC"), o.OPC);
        ini.writeBool(s, QStringLiteral("BurnProof"), o.BurnProof);
        ini.writeBool(s, QStringLiteral("Eject"), o.Eject);
    }
    if (profile.hasFileSystemPages) {
        ini.setValue(s, QStringLiteral("BootImage"), o.BootImage);
        ini.writeBool(s, QStringLiteral("AutoBoot"), o.AutoBoot);
        ini.writeInteger(s, QStringLiteral("Emulation"), o.Emulation);
        ini.writeInteger(s, QStringLiteral("Bootplatform"), o.Bootplatform);
        ini.setValue(s, QStringLiteral("Sectors"), o.Sectors);
        ini.setValue(s, QStringLiteral("Segment"), o.Segment);
        ini.setValue(s, QStringLiteral("Bootmessage"), o.Bootmessage);
        ini.writeBool(s, QStringLiteral("AutoISO"), o.AutoISO);
        ini.writeInteger(s, QStringLiteral("ISOFileSystem"), o.ISOFileSystem);
        ini.writeInteger(s, QStringLiteral("FileLength"), o.FileLength);
        ini.writeBool(s, QStringLiteral("Depth"), o.Depth);
        ini.writeBool(s, QStringLiteral("Ext"), o.Ext);
        ini.writeBool(s, QStringLiteral("AutoUDF"), o.AutoUDF);
        if (profile.blurayUdfKeys) {
            ini.writeInteger(s, QStringLiteral("BDUDFVersion"), o.UDFVersion);
            ini.writeInteger(s, QStringLiteral("BDUDFPartition"), o.UDFPartition);
        } else {
            ini.writeInteger(s, QStringLiteral("UDFVersion"), o.UDFVersion);
            ini.writeInteger(s, QStringLiteral("UDFPartition"), o.UDFPartition);
        }
    }
    if (profile.hasLabelsPage) {
        ini.setValue(s, QStringLiteral("Abstr"), o.Abstr);
        ini.setValue(s, QStringLiteral("App"), o.App);
        ini.setValue(s, QStringLiteral("Bibl"), o.Bibl);
        ini.setValue(s, QStringLiteral("Copyr"), o.Copyr);
        ini.setValue(s, QStringLiteral("DataPrep"), o.DataPrep);
        ini.setValue(s, QStringLiteral("Publisher"), o.Publisher);
        ini.setValue(s, QStringLiteral("VolumeSet"), o.VolumeSet);
        ini.setValue(s, QStringLiteral("SystemID"), o.SystemID);
        ini.setValue(s, profile.labelKey, o.str_DiscTitle);
    }
    if (profile.hasBurnPage) {
        ini.writeInteger(s, QStringLiteral("Cache"), o.Buffer);
        // readOptions does not load this field, so the caller must set it before writing, or the
        // value left in the struct replaces the stored one. readWindowSettings reads the same key
        // into lowSpeed.
        ini.writeBool(s, QStringLiteral("LowSpeed"), o.bool_LowSpeed);
    }
    if (profile.hasVideoPage) {
        ini.writeInteger(s, QStringLiteral("PAL"), o.int_Pal);
        ini.writeBool(s, QStringLiteral("ResizeVideo"), o.bool_DVDVideo);
    }
}

WindowSettings readWindowSettings(const IniDocument& ini, const QString& section)
{
    WindowSettings w;
    const int columnDefaults[4] = {360, 140, 200, 140};
    // Keys count from 1 and the array from 0. A missing column stays empty, so the caller can keep
    // its own width; one present but unreadable gets the default, such as 360 for Column1.
    for (int i = 0; i < 4; ++i)
        w.columns[size_t(i)] = readPresentInt(ini, section, QStringLiteral("Column%1").arg(i + 1),
                                              columnDefaults[i]);
    w.height = readPresentInt(ini, section, QStringLiteral("Height"), 680);
    w.width = readPresentInt(ini, section, QStringLiteral("Width"), 880);
    w.maximized = ini.readBool(section, QStringLiteral("Maximized"), false);
    w.device = readInt(ini, kMainSection, QStringLiteral("Device"), 0);
    w.lowSpeed = ini.readBool(kMainSection, QStringLiteral("LowSpeed"), false);
    w.fs = readInt(ini, kMainSection, QStringLiteral("FS"), 0);
    // Only 0, 1 and 2 are accepted; anything else, such as 7, becomes 0 so that later code does
    // not meet an unknown choice.
    if (w.fs < 0 || w.fs > 2)
        w.fs = 0;
    // An unparsable colour falls back to the default instead of stopping the
    // rest of the window settings.
    const long long color = ini.readInteger(kMainSection, QStringLiteral("DiscColor"), 0x00ABA601);
    // Compared as a signed 64-bit number, so the full range up to 0xFFFFFFFF fits and a negative
    // value is caught before the cast.
    w.discColor = (color < 0 || color > 0xFFFFFFFFll) ? 0x00ABA601u : std::uint32_t(color);
    w.theme = ini.readString(kMainSection, QStringLiteral("Theme"), QString());
    w.icons = readInt(ini, kMainSection, QStringLiteral("Icons"), 0);
    return w;
}

// lowSpeed, theme and icons are read by readWindowSettings but not written here, so changing them
// in `w` does not store them through this call.
void writeWindowSettings(IniDocument& ini, const QString& section, const WindowSettings& w,
                         int columnCount, bool hasFileSystem)
{
    writeWindowGeometry(ini, section, w, columnCount);
    ini.writeInteger(kMainSection, QStringLiteral("Device"), w.device);
    if (hasFileSystem)
        ini.writeInteger(kMainSection, QStringLiteral("FS"), w.fs);
    // Stored in the form colorText gives, so reading it back depends on readInteger accepting the
    // leading "$".
    ini.setValue(kMainSection, QStringLiteral("DiscColor"), colorText(w.discColor));
}

void writeWindowGeometry(IniDocument& ini, const QString& section, const WindowSettings& w,
                         int columnCount)
{
    ini.writeBool(section, QStringLiteral("Maximized"), w.maximized);
    // The size of a maximized window is not its normal size; skipping it keeps the last normal one
    // for when the window is restored.
    if (!w.maximized) {
        // An empty optional leaves the stored key as it is rather than removing it.
        if (w.height)
            ini.writeInteger(section, QStringLiteral("Height"), *w.height);
        if (w.width)
            ini.writeInteger(section, QStringLiteral("Width"), *w.width);
    }
    // The array holds four columns, so a larger count is cut to 4; zero or a negative count writes
    // none.
    for (int i = 0; i < std::min(columnCount, 4); ++i)
        if (w.columns[size_t(i)])
            ini.writeInteger(section, QStringLiteral("Column%1").arg(i + 1), *w.columns[size_t(i)]);
}

bool dvdModeIsNtsc(int intPal)
{
    return intPal == 2 || intPal == 3;
}

int dvdModeWithTvSystem(int intPal, bool ntsc)
{
    const bool fourByThree = intPal == 1 || intPal == 3;
    // The TV system adds 2 and the 4:3 aspect adds 1: mode 1 changed to NTSC gives 3, and mode 2
    // changed to PAL gives 0. An unknown mode such as 7 counts as 16:9.
    return (ntsc ? 2 : 0) + (fourByThree ? 1 : 0);
}

QString colorText(std::uint32_t color)
{
    // Padding with zeros keeps eight digits, so 0xABA601 becomes $00ABA601. arg() writes
    // hexadecimal letters in lower case, hence toUpper, which leaves the "$" alone.
    return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace pyrovane::shell
