#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pyrovane::shell {

class IniDocument;

// The option fields of a tool window. LoadOptions fills them when the window
// is shown, the options dialog edits them, the engine-options step reads them.
struct ToolOptions {
    // Keys the launcher owns; the tools only read them.
    bool bool_OptimalSpeed = false; // Optimal
    bool Sleep = true;
    bool SaveLog = true;
    bool Confirm = true;

    int int_Date = 0; // 0 source times, 1 compilation time, 2 custom times
    QDateTime date_CustomCreated;
    QDateTime date_CustomModified;
    QDateTime date_CustomAccessed;
    QDateTime date_Compilation;
    bool MultiLabel = false;
    bool LogFile = false;
    bool Finalize = false;
    bool Verify = false;
    bool OPC = true;
    bool BurnProof = true;
    bool Eject = true;
    std::uint32_t Buffer = 128; // engine cache, MiB
    bool bool_LowSpeed = false;
    QString BootImage;
    bool AutoBoot = true;
    std::int16_t Emulation = 2;
    std::int16_t Bootplatform = 0;
    QString Sectors = QStringLiteral("1");
    QString Segment = QStringLiteral("1984");
    QString Bootmessage = QStringLiteral("Pyrovane Boot Loader");
    bool AutoISO = true;
    std::int16_t ISOFileSystem = 1;
    std::int16_t FileLength = 2;
    bool Depth = true;
    bool Ext = true;
    bool AutoUDF = true;
    std::int16_t UDFVersion = 3;
    std::int16_t UDFPartition = 0;
    QString Abstr;
    QString App = QStringLiteral("Pyrovane");
    QString Bibl;
    QString Copyr;
    QString DataPrep;
    QString Publisher;
    QString VolumeSet;
    QString SystemID;
    QString str_DiscTitle = QStringLiteral("%time%_%dd%%mm%%yyyy%");
    int int_Copies = 1; // never stored
    int int_Copy = 0;
    // The DVD-Video tool's DVD mode ([Pyrovane] PAL): 0 PAL 16:9, 1 PAL 4:3,
    // 2 NTSC 16:9, 3 NTSC 4:3; and its ResizeVideo key, which is stored but
    // changes nothing (conversions always make the standard frame size).
    int int_Pal = 0;
    bool bool_DVDVideo = true;
};

} // namespace pyrovane::shell

namespace pyrovane::shell {

// How the option keys differ between tools.
struct OptionsProfile {
    QString labelKey = QStringLiteral("FilbrookLabel"); // key of the disc-label template
    bool replaceEmptyBootImage = true;  // empty BootImage -> program folder + "Dos622.img"
    bool hasMultiLabel = true;          // MultiLabel is read and written
    bool hasLogFile = false;            // LogFile is read and written
    bool blurayUdfKeys = false;         // UDF choice written as BDUDFVersion / BDUDFPartition
    bool hasBurnPage = true;            // burning keys, Cache and LowSpeed are written
    bool hasCopies = true;              // the options dialog offers a number of copies
    bool hasFinalize = true;            // the finalize switch is read, written and offered
    bool hasFileSystemPages = true;     // the boot, ISO and UDF keys and pages
    bool hasDatesPage = true;           // the Dates keys are written and their page shown
    bool hasLabelsPage = true;          // the disc-label and volume-text keys and their page
    QString finalizeKey = QStringLiteral("Finalize"); // key of the finalize switch
    bool finalizeDefault = false;       // its value when missing, and Default's
    bool defaultResetsCache = true;     // Default puts the cache size back to 128 MB
    bool hasVideoPage = false;          // PAL (int_Pal) and ResizeVideo are read and written
    bool showVideoPage = false;         // the DVD-Video page is shown (a conversion is chosen)
    bool storesFileSystem = true;       // [Pyrovane] FS is kept with the window keys
};

} // namespace pyrovane::shell

namespace pyrovane::shell {

inline const QString kMainSection = QStringLiteral("Pyrovane");

// An integer key; a missing value, one that does not convert or one outside
// the range of int gives the default.
int readInt(const IniDocument& ini, const QString& section, const QString& key, int def);
// A key read only when it is present: nothing when it is missing, the
// default when it is there but not a number.
std::optional<int> readPresentInt(const IniDocument& ini, const QString& section, const QString& key, int def);

// The shared settings file: pyrovane.ini in the settings folder.
std::filesystem::path settingsFilePath();

// Reads the option keys of [Pyrovane] and the launcher's Optimal, Sleep,
// SaveLog and Confirm. Every missing or unparsable value gives its default;
// custom times default to now. int_Copies goes back to 1.
void readOptions(const IniDocument& ini, const OptionsProfile& profile, const QDateTime& now,
                 const QString& programFolder, ToolOptions& options);

// Writes every option key of the tool (the options dialog's OK). The custom
// times are written only when int_Date is 2.
void writeOptions(IniDocument& ini, const OptionsProfile& profile, const ToolOptions& options);

// Window keys kept between runs.
struct WindowSettings {
    std::array<std::optional<int>, 4> columns; // Column1..4, applied only when present
    std::optional<int> height;
    std::optional<int> width;
    bool maximized = false;
    int device = 0;
    bool lowSpeed = false;
    int fs = 0;
    std::uint32_t discColor = 0x00ABA601;
    QString theme;
    int icons = 0;
};

WindowSettings readWindowSettings(const IniDocument& ini, const QString& windowSection);
// Writes the keys of the window section alone: Maximized, the normal size
// only when the window is not maximized, and the first columnCount columns.
void writeWindowGeometry(IniDocument& ini, const QString& windowSection,
                         const WindowSettings& settings, int columnCount);
// Writes the window keys: those of writeWindowGeometry, then Device, FS and
// DiscColor of [Pyrovane]. fs is written only when the tool has a
// file-system choice.
void writeWindowSettings(IniDocument& ini, const QString& windowSection,
                         const WindowSettings& settings, int columnCount, bool hasFileSystem);

// The colour as stored: "$" and eight upper-case hexadecimal digits.
QString colorText(std::uint32_t color);

// The TV system of a DVD mode (int_Pal): 2 and 3 are NTSC, every other value
// PAL, as such a value converts.
bool dvdModeIsNtsc(int intPal);
// The DVD mode with its TV system set and its aspect kept (4:3 for 1 and 3,
// 16:9 for every other value).
int dvdModeWithTvSystem(int intPal, bool ntsc);

} // namespace pyrovane::shell
