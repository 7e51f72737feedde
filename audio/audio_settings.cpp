/*
 * Moves the audio tool's options and window state between plain structs and an IniDocument, and
 * derives the engine's cache size and the start-up recorder from them. Reading replaces missing or
 * out-of-range values so that later code gets usable numbers, except that Method, Pause and Volume
 * are passed on as read. Window values are written through the shell's shared writer, options key
 * by key.
 */
#include "audio/audio_settings.h"

#include "shell/ini_file.h"
#include "shell/settings.h"

#include <algorithm>

namespace pyrovane::audio {

namespace {

const QString& kMain = shell::kMainSection;

using shell::readInt;

// Keeps two cases apart that readInt alone would merge: an absent key gives nullopt, so the caller
// leaves the window as it is, while a present but unreadable value gives `def`.
std::optional<int> readPresentInt(const shell::IniDocument& ini, const QString& key, int def)
{
    if (!ini.value(kAudioWindowSection, key))
        return std::nullopt;
    return readInt(ini, kAudioWindowSection, key, def);
}

} // namespace

AudioOptions readAudioOptions(const shell::IniDocument& ini)
{
    AudioOptions o;
    const auto flag = [&](const char* key, bool def) { return ini.readBool(kMain, QLatin1String(key), def); };
    o.bool_OptimalSpeed = flag("Optimal", false);
    o.Sleep = flag("Sleep", false);
    o.SaveLog = flag("SaveLog", true);
    o.Confirm = flag("Confirm", true);
    o.BurnProof = flag("BurnProof", true);
    o.Eject = flag("Eject", true);
    o.OPC = flag("OPC", true);
    o.CDText = flag("CDText", true);
    o.Unicode = flag("Unicode", false);
    o.int_Pause = readInt(ini, kMain, QStringLiteral("Pause"), 0);
    o.Method = readInt(ini, kMain, QStringLiteral("Method"), 1);
    const long long cache = ini.readInteger(kMain, QStringLiteral("Cache"), 128);
    // Clamped while still a wide signed number: 5000 becomes 1024 and -5 becomes 0. Converting to
    // 32 unsigned bits first would turn -5 into a huge value, and the clamp would then give 1024.
    o.Buffer = std::uint32_t(std::clamp<long long>(cache, 0, kMaxCacheMiB));
    o.bool_LowSpeed = flag("AudioLowSpeed", true);
    o.b_Filename = flag("Filename", false);
    o.b_Temp = flag("TempTracks", false);
    o.Normalize = flag("Normalize", false);
    o.int_Volume = readInt(ini, kMain, QStringLiteral("Volume"), 100);
    o.int_Copies = 1;
    return o;
}

void writeAudioOptions(shell::IniDocument& ini, const AudioOptions& o)
{
    ini.writeBool(kMain, QStringLiteral("Eject"), o.Eject);
    ini.writeBool(kMain, QStringLiteral("CDText"), o.CDText);
    ini.writeBool(kMain, QStringLiteral("BurnProof"), o.BurnProof);
    ini.writeBool(kMain, QStringLiteral("OPC"), o.OPC);
    ini.writeBool(kMain, QStringLiteral("Unicode"), o.Unicode);
    ini.writeInteger(kMain, QStringLiteral("Pause"), o.int_Pause);
    ini.writeInteger(kMain, QStringLiteral("Method"), o.Method);
    // Buffer is unsigned, so only the upper bound needs enforcing before the write.
    ini.writeInteger(kMain, QStringLiteral("Cache"), std::min(o.Buffer, kMaxCacheMiB));
    ini.writeBool(kMain, QStringLiteral("AudioLowSpeed"), o.bool_LowSpeed);
    ini.writeBool(kMain, QStringLiteral("Filename"), o.b_Filename);
    ini.writeBool(kMain, QStringLiteral("TempTracks"), o.b_Temp);
    ini.writeInteger(kMain, QStringLiteral("Volume"), o.int_Volume);
    ini.writeBool(kMain, QStringLiteral("Normalize"), o.Normalize);
}

std::int64_t engineCacheBytes(std::uint32_t cacheMiB)
{
    // Widened before multiplying: 128 gives 134217728, and 4096 would wrap to 0 in 32 bits.
    return std::int64_t(cacheMiB) * 1048576;
}

AudioWindowSettings readAudioWindowSettings(const shell::IniDocument& ini)
{
    AudioWindowSettings w;
    // Keys count from 1 and the arrays from 0: i = 0 reads Column1 with the default 280.
    for (int i = 0; i < 4; ++i)
        w.columns[std::size_t(i)] = readPresentInt(ini, QStringLiteral("Column%1").arg(i + 1),
                                                   kAudioColumnWidths[std::size_t(i)]);
    w.height = readPresentInt(ini, QStringLiteral("Height"), 680);
    w.width = readPresentInt(ini, QStringLiteral("Width"), 880);
    w.maximized = ini.readBool(kAudioWindowSection, QStringLiteral("Maximized"), false);
    w.device = readInt(ini, kMain, QStringLiteral("Device"), 0);
    const long long color = ini.readInteger(kMain, QStringLiteral("DiscColor"), kAudioDiscColor);
    // A value that does not fit 32 bits falls back to the default colour instead of being cut down
    // to some unrelated one.
    w.discColor = (color < 0 || color > 0xFFFFFFFFll) ? kAudioDiscColor : std::uint32_t(color);
    w.theme = ini.readString(kMain, QStringLiteral("Theme"), QString());
    w.icons = readInt(ini, kMain, QStringLiteral("Icons"), 0);
    return w;
}

void writeAudioWindowSettings(shell::IniDocument& ini, const AudioWindowSettings& w)
{
    // Theme and icons are not handed to the shared writer: the audio tool only reads them.
    shell::WindowSettings shared;
    shared.columns = w.columns;
    shared.height = w.height;
    shared.width = w.width;
    shared.maximized = w.maximized;
    shared.device = w.device;
    shared.discColor = w.discColor;
    shell::writeWindowSettings(ini, kAudioWindowSection, shared, 4, false);
}

int startupDeviceIndex(int savedDevice, int recorderCount)
{
    // Tested first, so that index 0 is not returned for an empty list. With two recorders a saved
    // 1 stays 1, while a saved 2 falls back to 0.
    if (recorderCount <= 0)
        return -1;
    if (savedDevice < 0 || savedDevice >= recorderCount)
        return 0;
    return savedDevice;
}

} // namespace pyrovane::audio
