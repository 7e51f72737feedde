/*
 * Holds the fixed tables from which the launcher's commands and category buttons take their texts,
 * programs and pictures. The tables keep only language-file keys and English defaults, so a text
 * is looked up when translated() is called and follows the language in force at that moment.
 */
#include "launcher/launcher_commands.h"

#include "shell/translation.h"

namespace pyrovane::launcher {

QString TextKey::translated() const
{
    return shell::Translate(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromUtf8(english));
}

// One row per command, grouped by category. Rows may share a program and differ only in the
// parameter: vidorra serves MP3Disc, DVDVideo and BDMV with "MP3", "DVD" and "AVCHD". The image
// index is not the row's position, since 8, 13 and 17 are skipped: Scorvale is the ninth row but
// has index 9, not 8. BDMV has no caption key, so its fixed texts must be used: "BDMV" on the
// tile, "BDMV/AVCHD" in the menu. The array size must match the row count, as missing rows would
// silently become entries with null strings.
const std::array<LauncherCommand, 16> kCommands{{
    {"Filbrook", catData, {"v3.0", "Filbrook", "Filbrook"}, nullptr, nullptr,
     {"v5.0", "Standard", "Create standard data CD, DVD or Blu-ray disc."},
     "filbrook", "ISO", 0, "media-optical-data"},
    {"BootDisc", catData, {"v3.0", "BootDisc2", "Boot Disc"}, nullptr, nullptr,
     {"v4.0", "BootDisc", "Create bootable disc."}, "filbrook", "BOOT", 1, "computer"},
    {"Partiva", catData, {"v8.0", "Partiva", "Partiva"}, nullptr, nullptr,
     {"v8.0", "SpanHint", "Burn data across multiple discs."}, "partiva", "", 2, "drive-removable-media"},
    {"Twinnel", catData, {"v3.0", "Twinnel2", "Twinnel"}, nullptr, nullptr,
     {"v3.0", "Twinnel", "Twinnel to disc."}, "twinnel", "", 3, "drive-optical"},
    {"Sonarel", catMultimedia, {"Captions", "Sonarel", "Sonarel"}, nullptr, nullptr,
     {"v3.0", "Sonarel", "Create Sonarel that can be played on any CD player."}, "sonarel", "", 4,
     "audio-x-generic"},
    {"MP3Disc", catMultimedia, {"v3.0", "MP3Disc", "MP3 Disc"}, nullptr, nullptr,
     {"v3.0", "MP3DiscHint", "Create MP3 disc that can be played on any MP3 player."}, "vidorra", "MP3", 5,
     "folder-music"},
    {"DVDVideo", catMultimedia, {"v17.0", "VideoDVD", "DVD-Video"}, nullptr, nullptr,
     {"v4.0", "DVDVideo", "Create DVD-Video that can be played on any DVD player."}, "vidorra", "DVD", 6,
     "video-x-generic"},
    {"BDMV", catMultimedia, {nullptr, nullptr, nullptr}, "BDMV", "BDMV/AVCHD",
     {"v8.0", "BDMV", "Create DVD or Blu-ray Disc with BDMV or AVCHD format."}, "vidorra", "AVCHD", 7,
     "folder-videos"},
    {"Scorvale", catDiscImages, {"v4.0", "Scorvale", "Scorvale"}, nullptr, nullptr,
     {"v3.0", "Scorvale", "Create disc from ISO image."}, "scorvale", "", 9, "media-optical-recordable"},
    {"Rastrel", catDiscImages, {"v3.0", "Rastrel2", "Rastrel"}, nullptr, nullptr,
     {"v3.0", "Rastrel", "Rastrel image from local files."}, "rastrel", "ISO", 10, "package-x-generic"},
    {"BootISO", catDiscImages, {"v3.0", "RastrelBoot", "Boot ISO"}, nullptr, nullptr,
     {"v3.0", "BootISO", "Make bootable ISO image from local files."}, "rastrel", "BOOT", 11,
     "application-x-executable"},
    {"Extrova", catDiscImages, {"v11.0", "Extrova", "Extrova"}, nullptr, nullptr,
     {"v11.0", "ExtrovaHint", "Extract files from ISO image."}, "extrova", "", 12, "folder-open"},
    {"Blankara", catUtilities, {"v3.0", "Blankara2", "Blankara"}, nullptr, nullptr,
     {"v3.0", "Blankara", "Erase or format rewritable disc."}, "blankara", "", 14, "edit-clear"},
    {"Surveon", catUtilities, {"v3.0", "Surveon2", "Surveon"}, nullptr, nullptr,
     {"v3.0", "Surveon", "View disc and drive information."}, "surveon", "", 15, "dialog-information"},
    {"Prooflin", catUtilities, {"v6.0", "Prooflin", "Prooflin"}, nullptr, nullptr,
     {"v6.0", "VerifyHint", "Check disc for errors."}, "prooflin", "", 16, "edit-find"},
    {"Ripwell", catUtilities, {"v17.5", "Ripwell", "Ripwell"}, nullptr, nullptr,
     {"v3.0", "CopyISO", "Twinnel to disc image."}, "ripwell", "", 18, "drive-harddisk"},
}};

// The position must equal the Category value: catDiscImages is 2 and finds "ISO Images" at index
// 2. Reordering the rows means changing the enum and the numbered category pictures as well.
const std::array<TextKey, 4> kCategoryCaptions{{
    {"v3.0", "Data", "Data"},
    {"v3.0", "Multimedia", "Multimedia"},
    {"Captions2", "DiscImage", "ISO Images"},
    {"Welcome Labels", "Tools", "Disc Tools"},
}};

} // namespace pyrovane::launcher
