/*
 * Carries the copy tools' options between the main settings section and plain structs. Each reader
 * names the value a missing key takes, and a few numbers are also checked against their range.
 * Both tools' readers and writers go through the same read-correction pair, so a retry setting
 * saved by one tool is what the other loads next. The writers take an IniDocument, the type that
 * the options frame's saveKeys hands to its callback.
 */
#include "imagecopy/common/copy_settings.h"

#include "shell/ini_file.h"
#include "shell/settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pyrovane::imagecopy {

namespace {

const QString& S() { return shell::kMainSection; }

// A retry count outside the list (an edited file) takes the list's default.
int retryIndex(const shell::IniDocument& ini, const char* key)
{
    // A stored 7 or -1 becomes position 1, which the engine gets as a count of 2. The range
    // matches the five entries of the dialog's lists; an index beyond them would leave the combo
    // box with no selection.
    const int v = shell::readInt(ini, S(), QLatin1String(key), 1);
    return v >= 0 && v <= 4 ? v : 1;
}

} // namespace

ReadCorrection readReadCorrection(const shell::IniDocument& ini)
{
    ReadCorrection r;
    r.Retry = ini.readBool(S(), QStringLiteral("Retry"), true);
    r.Blank = ini.readBool(S(), QStringLiteral("Blank"), false);
    r.HardwareRetry = retryIndex(ini, "HardwareRetry");
    r.SoftwareRetry = retryIndex(ini, "SoftwareRetry");
    return r;
}

// The counts are stored as list positions: choosing "3" in the dialog puts 2 in the file. Only
// engineReadParams adds the 1, so doing it here too would shift the value at each save.
void writeReadCorrection(shell::IniDocument& ini, const ReadCorrection& r)
{
    ini.writeBool(S(), QStringLiteral("Retry"), r.Retry);
    ini.writeBool(S(), QStringLiteral("Blank"), r.Blank);
    ini.writeInteger(S(), QStringLiteral("HardwareRetry"), r.HardwareRetry);
    ini.writeInteger(S(), QStringLiteral("SoftwareRetry"), r.SoftwareRetry);
}

engine::TReadErrorCorrectionParams engineReadParams(const ReadCorrection& r)
{
    engine::TReadErrorCorrectionParams p;
    p.ErrorCorrection = r.Retry;
    p.BlankBadSectors = r.Blank;
    p.HardwareRetryCount = r.HardwareRetry + 1;
    p.SoftwareRetryCount = r.SoftwareRetry + 1;
    return p;
}

LauncherKeys readLauncherKeys(const shell::IniDocument& ini)
{
    LauncherKeys k;
    k.Sleep = ini.readBool(S(), QStringLiteral("Sleep"), true);
    k.SaveLog = ini.readBool(S(), QStringLiteral("SaveLog"), true);
    k.Theme = ini.readString(S(), QStringLiteral("Theme"), QString());
    k.Icons = shell::readInt(ini, S(), QStringLiteral("Icons"), 0);
    return k;
}

TwinnelSettings readTwinnelSettings(const shell::IniDocument& ini, const QString& defaultTemp)
{
    TwinnelSettings s;
    s.BurnProof = ini.readBool(S(), QStringLiteral("BurnProof"), true);
    s.Eject = ini.readBool(S(), QStringLiteral("Eject"), true);
    s.OPC = ini.readBool(S(), QStringLiteral("OPC"), true);
    s.Direct = ini.readBool(S(), QStringLiteral("Direct"), true);
    // The default serves only when the key is missing. Whether a stored folder still exists is not
    // tested here; the writer tests it before saving.
    s.TempPath = ini.readString(S(), QStringLiteral("TempPath"), defaultTemp);
    s.Read = shell::readInt(ini, S(), QStringLiteral("Read"), 1);
    // `read`, the retry group, and `Read`, the read mode above, differ only in case.
    s.read = readReadCorrection(ini);
    return s;
}

void writeTwinnelSettings(shell::IniDocument& ini, const TwinnelSettings& s)
{
    ini.writeBool(S(), QStringLiteral("Eject"), s.Eject);
    ini.writeBool(S(), QStringLiteral("BurnProof"), s.BurnProof);
    ini.writeBool(S(), QStringLiteral("OPC"), s.OPC);
    ini.writeBool(S(), QStringLiteral("Direct"), s.Direct);
    ini.writeInteger(S(), QStringLiteral("Read"), s.Read);
    // When the test fails the key is left alone, so an earlier folder stays in the file while the
    // other options are still saved. The path is written untrimmed, just as it was tested.
    if (!s.TempPath.trimmed().isEmpty() && QFileInfo(s.TempPath).isDir())
        ini.setValue(S(), QStringLiteral("TempPath"), s.TempPath);
    writeReadCorrection(ini, s.read);
}

RipwellSettings readRipwellSettings(const shell::IniDocument& ini)
{
    RipwellSettings s;
    // An outside value is replaced, not clamped: 12000 gives 80 rather than 9999, and 0 is kept.
    const int cache = shell::readInt(ini, S(), QStringLiteral("CacheSize"), 80);
    // The dialog's field takes four digits; an edited file keeps to them.
    s.CacheSize = cache >= 0 && cache <= 9999 ? cache : 80;
    s.LowRead = ini.readBool(S(), QStringLiteral("LowRead"), false);
    s.FullCapacity = ini.readBool(S(), QStringLiteral("FullCapacity"), true);
    s.read = readReadCorrection(ini);
    return s;
}

// CacheSize is written unchecked, so the caller must keep it within 0 to 9999; any other value
// reads back as 80.
void writeRipwellSettings(shell::IniDocument& ini, const RipwellSettings& s)
{
    ini.writeBool(S(), QStringLiteral("LowRead"), s.LowRead);
    ini.writeBool(S(), QStringLiteral("FullCapacity"), s.FullCapacity);
    ini.writeInteger(S(), QStringLiteral("CacheSize"), s.CacheSize);
    writeReadCorrection(ini, s.read);
}

} // namespace pyrovane::imagecopy
