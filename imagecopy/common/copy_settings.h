#pragma once

// The keys of [Pyrovane] the copy tools read and their options dialogs
// write. Neither tool has a window section, and neither writes a key of
// the launcher's (Sleep, SaveLog, Theme, Icons) or of another tool.

#include "engine/burn_engine_records.h"

#include <QString>

namespace pyrovane::shell {
class IniDocument;
}

namespace pyrovane::imagecopy {

// How bad sectors are read, shared by both tools (their options dialogs'
// Read page). The retry counts are list positions 0 to 4; the engine is
// given position + 1.
struct ReadCorrection {
    bool Retry = true;
    bool Blank = false;
    int HardwareRetry = 1;
    int SoftwareRetry = 1;
};

ReadCorrection readReadCorrection(const shell::IniDocument& ini);
void writeReadCorrection(shell::IniDocument& ini, const ReadCorrection& r);
engine::TReadErrorCorrectionParams engineReadParams(const ReadCorrection& r);

// The launcher's keys both tools read.
struct LauncherKeys {
    bool Sleep = true;
    bool SaveLog = true;
    QString Theme;
    int Icons = 0;
};
LauncherKeys readLauncherKeys(const shell::IniDocument& ini);

struct TwinnelSettings {
    bool BurnProof = true;
    bool Eject = true;
    bool OPC = true;
    bool Direct = true;
    QString TempPath;  // the folder of the temporary image
    int Read = 1;      // 0 user data, 1 raw, 2 raw with subchannel
    ReadCorrection read;
};
// `defaultTemp` is the suite's temporary folder.
TwinnelSettings readTwinnelSettings(const shell::IniDocument& ini, const QString& defaultTemp);
// TempPath is written only when it names an existing folder; the number of
// copies is never written.
void writeTwinnelSettings(shell::IniDocument& ini, const TwinnelSettings& s);

struct RipwellSettings {
    int CacheSize = 80; // MB
    bool LowRead = false;
    bool FullCapacity = true;
    ReadCorrection read;
};
RipwellSettings readRipwellSettings(const shell::IniDocument& ini);
void writeRipwellSettings(shell::IniDocument& ini, const RipwellSettings& s);

} // namespace pyrovane::imagecopy
