#pragma once

// The audio tool's keys in the shared settings file: its option keys in
// [Pyrovane] (read at start-up, written by its options dialog) and its
// window keys in [Sonarel] with Device and DiscColor (written on close).
// Plain functions over an IniDocument; the caller wraps a write in one
// IniFile::update so that no other program's keys are lost.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pyrovane::shell {
class IniDocument;
}

namespace pyrovane::audio {

inline const QString kAudioWindowSection = QStringLiteral("Sonarel");

// The option fields of the main window, with their defaults.
struct AudioOptions {
    // Keys the launcher owns; the tool only reads them.
    bool bool_OptimalSpeed = false; // Optimal
    bool Sleep = false;
    bool SaveLog = true;
    bool Confirm = true;

    bool BurnProof = true;
    bool Eject = true;
    bool OPC = true;
    bool CDText = true;
    bool Unicode = false;
    int int_Pause = 0;        // Pause: seconds given to new tracks
    int Method = 1;           // 0 track-at-once, 1 disc-at-once, 2 disc-at-once /96
    std::uint32_t Buffer = 128; // Cache: engine cache in MiB, 0..1024
    bool bool_LowSpeed = true;  // AudioLowSpeed
    bool b_Filename = false;    // Filename
    // Kept and written back; nothing in the tool acts on them.
    bool b_Temp = false;        // TempTracks
    bool Normalize = false;
    int int_Volume = 100;       // Volume

    int int_Copies = 1; // never stored: 1 at every start

    bool operator==(const AudioOptions&) const = default;
};

inline constexpr std::uint32_t kMaxCacheMiB = 1024;

// Reads every option key of the table; a missing or unparsable value gives
// its default, and Cache is clamped to 0..1024.
AudioOptions readAudioOptions(const shell::IniDocument& ini);

// Writes the options dialog's keys into [Pyrovane], in the dialog's order:
// Eject, CDText, BurnProof, OPC, Unicode, Pause, Method, Cache,
// AudioLowSpeed, Filename, TempTracks, Volume, Normalize. The launcher's keys
// are not written.
void writeAudioOptions(shell::IniDocument& ini, const AudioOptions& options);

// The engine's cache for the Cache setting, in bytes.
std::int64_t engineCacheBytes(std::uint32_t cacheMiB);

inline constexpr std::array<int, 4> kAudioColumnWidths = {280, 200, 100, 250};
inline constexpr std::uint32_t kAudioDiscColor = 0x00BAA601;

// The window keys.
struct AudioWindowSettings {
    // Applied only when present; a present value that does not read as a
    // number gives the default width or size.
    std::array<std::optional<int>, 4> columns; // Column1..4
    std::optional<int> height;                 // default 680
    std::optional<int> width;                  // default 880
    bool maximized = false;
    int device = 0;                        // [Pyrovane] Device
    std::uint32_t discColor = kAudioDiscColor; // [Pyrovane] DiscColor
    QString theme;                         // [Pyrovane] Theme
    int icons = 0;                         // [Pyrovane] Icons

    bool operator==(const AudioWindowSettings&) const = default;
};

AudioWindowSettings readAudioWindowSettings(const shell::IniDocument& ini);

// Writes Maximized, the normal size (only when not maximized, and only the
// values held), Column1..4, Device and DiscColor ("$" and eight hexadecimal
// digits).
void writeAudioWindowSettings(shell::IniDocument& ini, const AudioWindowSettings& settings);

// The recorder to select at start-up: the saved index, or the first
// recorder when it is negative or beyond the list; -1 without recorders.
int startupDeviceIndex(int savedDevice, int recorderCount);

} // namespace pyrovane::audio
