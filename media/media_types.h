#pragma once

// The three kinds of compilation of the media tool and what each one
// changes: the window title, the disc sizes offered (a run of the shared
// disc-size table), the per-entry overhead, the speeds listed without a
// disc, the size chosen by the medium, the settings key of the disc label
// and the add dialog's filter and section. The kind is fixed for a run by
// the first command-line argument.

#include "shell/settings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace pyrovane::vidorra {

enum class MediaKind { Dvd, Mp3, Avchd };

// The compilation type of a run: the first argument upper-cased, "DVD"
// when there is none. No other argument is read.
QString compilationTypeOf(const QStringList& arguments);

// "DVD" and "MP3" are theirs; every other type (AVCHD, BDMV, a typing
// error) is a BDMV/AVCHD compilation in every respect, engine set-up
// included.
MediaKind mediaKindOf(const QString& compilationType);

struct MediaType {
    MediaKind kind;
    // Index in the shared disc-size table (disc_capacity.h) of the first
    // item of cb_Disc, and how many items follow from there.
    int firstSharedDisc;
    int discCount;
    // The overhead of the shared table by file-system index: 2 (ISO+UDF,
    // 4330 bytes) or 0 (UDF, 3247 bytes).
    int overheadFsIndex;
    // The Blu-ray speeds are listed without a disc whatever the size.
    bool blurayWriteSpeeds;
    int maxNameChars; // int_MaxChars of the prepare walk
};
const MediaType& mediaType(MediaKind kind);

// The items of cb_Disc: size label and unit ("DVD 4.7GB", "CD 700MB").
QStringList discItems(MediaKind kind, const QString& mb, const QString& gb);

// The entry of the shared disc-size table behind item `index` of cb_Disc
// (an index outside the list counts as the first item).
int sharedDiscIndex(MediaKind kind, int index);

// "DVD±R/RW" and the like: the disc the item needs.
QString requiredDisc(MediaKind kind, int index);

// The entry of the shared fixed speed lists for item `index`.
int writeSpeedDiscIndex(MediaKind kind, int index);

// The item that suits a medium read at start-up or for a new compilation;
// a medium the kind offers no size for keeps `current`.
int discIndexForMedium(MediaKind kind, int mediumTypeCode, std::int64_t mediumSize, int current);

// "DVD-Video - Pyrovane Premium" and the like (looked up in the language file).
QString windowTitle(MediaKind kind);

// Bytes counted for every file and folder.
std::int64_t overheadPerEntry(MediaKind kind);

// The settings key of the disc-label template.
QString labelKey(MediaKind kind);

// The add dialog's section for the filter index and the folder, and its
// filter list (text, patterns); AVCHD has none.
QString addDialogSection(MediaKind kind);
struct MediaFilter {
    QString text;
    QStringList patterns;
};
std::vector<MediaFilter> addDialogFilters(MediaKind kind);

// The option keys of the tool: the label key of the kind, the DVD-Video
// keys (PAL, ResizeVideo), no Finalize, MultiLabel, boot, ISO, UDF or
// Dates keys written; the DVD-Video page shown only for a conversion.
shell::OptionsProfile mediaOptionsProfile(MediaKind kind, bool convertDvd);

// The open dialog's filters: playlists too for an MP3 compilation.
QStringList listFileFilters(MediaKind kind);

} // namespace pyrovane::vidorra
