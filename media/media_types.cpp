/*
 * Answers what differs between the kinds of compilation, mostly from one constant table with a row
 * per kind. The argument becomes a type string, the string a kind, and the kind selects the row
 * that the disc, speed and overhead functions read. Positions in the window's disc list are
 * translated to the shared disc-size table by adding the row's first entry, and back by
 * subtracting it. Texts, keys and filters are chosen by the kind directly. Nothing here keeps
 * state.
 */
#include "media/media_types.h"

#include "compilation/burn/disc_checks.h"
#include "compilation/model/disc_capacity.h"
#include "shell/translation.h"

#include <algorithm>

namespace pyrovane::vidorra {

namespace {

// DVD sizes first for DVD-Video and AVCHD; the CD for MP3.
constexpr MediaType kTypes[] = {
    {MediaKind::Dvd, 1, 2, 2, false, 127},
    {MediaKind::Mp3, 0, 7, 2, false, 64},
    {MediaKind::Avchd, 1, 6, 0, true, 127},
};

QString tr3(const char* section, const char* key, const char* def)
{
    return shell::Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}

// An index such as -1, which a combo box gives for no selection, becomes 0.
int clampedIndex(const MediaType& t, int index)
{
    return index >= 0 && index < t.discCount ? index : 0;
}

} // namespace

// An empty first argument counts as none. Upper-casing matters because mediaKindOf compares
// exactly: "mp3" has to arrive there as "MP3".
QString compilationTypeOf(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return QStringLiteral("DVD");
    return arguments.first().toUpper();
}

MediaKind mediaKindOf(const QString& type)
{
    if (type == QLatin1String("DVD"))
        return MediaKind::Dvd;
    if (type == QLatin1String("MP3"))
        return MediaKind::Mp3;
    return MediaKind::Avchd;
}

// The search result is dereferenced unchecked, so every MediaKind must have a row in kTypes; add
// the row together with a new kind. The reference points into the constant table and stays valid
// for the whole run.
const MediaType& mediaType(MediaKind kind)
{
    return *std::find_if(std::begin(kTypes), std::end(kTypes), [kind](const MediaType& t) { return t.kind == kind; });
}

QStringList discItems(MediaKind kind, const QString& mb, const QString& gb)
{
    const MediaType& t = mediaType(kind);
    QStringList items;
    for (int i = 0; i < t.discCount; ++i)
        items << compilation::discSizeName(t.firstSharedDisc + i, mb, gb);
    return items;
}

// For example, AVCHD starts at shared entry 1, so its item 2 is entry 3. DVD-Video has two items,
// so an index of 5 falls back to item 0, which is entry 1.
int sharedDiscIndex(MediaKind kind, int index)
{
    const MediaType& t = mediaType(kind);
    return t.firstSharedDisc + clampedIndex(t, index);
}

QString requiredDisc(MediaKind kind, int index)
{
    return compilation::requiredDiscKind(sharedDiscIndex(kind, index));
}

// AVCHD gives entry 3 even for its first item, whose size is shared entry 1.
int writeSpeedDiscIndex(MediaKind kind, int index)
{
    // The first Blu-ray size of the shared table stands for the Blu-ray list.
    return mediaType(kind).blurayWriteSpeeds ? 3 : sharedDiscIndex(kind, index);
}

// Works in shared indexes and converts back. With DVD-Video and current 1, the shared lookup is
// given 2; if it answers 4, the index would be 3, outside the two items, so 1 is kept. An answer
// of 0 gives -1 and is refused the same way.
int discIndexForMedium(MediaKind kind, int code, std::int64_t size, int current)
{
    const MediaType& t = mediaType(kind);
    const int shared = compilation::discIndexForMedium(code, size, t.firstSharedDisc + current);
    const int index = shared - t.firstSharedDisc;
    return index >= 0 && index < t.discCount ? index : current;
}

QString windowTitle(MediaKind kind)
{
    QString name;
    switch (kind) {
    case MediaKind::Dvd: name = tr3("v17.0", "VideoDVD", "DVD-Video"); break;
    case MediaKind::Mp3: name = tr3("v3.0", "MP3Disc", "MP3 Disc"); break;
    case MediaKind::Avchd: name = QStringLiteral("BDMV/AVCHD"); break;
    }
    return name + QStringLiteral(" - Pyrovane Premium");
}

std::int64_t overheadPerEntry(MediaKind kind)
{
    return compilation::overheadPerEntry(mediaType(kind).overheadFsIndex);
}

QString labelKey(MediaKind kind)
{
    return kind == MediaKind::Mp3 ? QStringLiteral("MP3DiscLabel") : QStringLiteral("DVDDiscLabel");
}

shell::OptionsProfile mediaOptionsProfile(MediaKind kind, bool convertDvd)
{
    shell::OptionsProfile p;
    p.labelKey = labelKey(kind);
    p.replaceEmptyBootImage = false;
    p.hasMultiLabel = false;
    p.hasLogFile = false;
    p.hasFinalize = false;        // every disc is closed
    p.hasFileSystemPages = false; // the compilation kind decides them
    p.hasDatesPage = false;       // read, but written by the data tools only
    p.hasVideoPage = true;
    // The page belongs to the profile for every kind, but whether it is shown follows the caller's
    // conversion flag alone, not the kind.
    p.showVideoPage = convertDvd;
    p.storesFileSystem = false;
    return p;
}

QString addDialogSection(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Dvd: return QStringLiteral("Pyrovane - DVDVideo");
    case MediaKind::Mp3: return QStringLiteral("Pyrovane - MP3");
    case MediaKind::Avchd: break;
    }
    return QStringLiteral("Pyrovane - BDMV");
}

// The first entry combines all extensions and one entry per extension follows, so DVD-Video gets 8
// filters and MP3 gets 10. The order of the extensions fixes the filter index: with DVD-Video,
// index 3 is " - MOV". Reordering them changes what a stored index selects.
std::vector<MediaFilter> addDialogFilters(MediaKind kind)
{
    const auto list = [](const QString& all, const QStringList& extensions) {
        std::vector<MediaFilter> filters;
        QStringList patterns;
        for (const QString& e : extensions)
            patterns << QStringLiteral("*.") + e;
        filters.push_back({all, patterns});
        for (const QString& e : extensions)
            filters.push_back({QStringLiteral(" - ") + e.toUpper(), {QStringLiteral("*.") + e}});
        return filters;
    };
    switch (kind) {
    case MediaKind::Mp3:
        return list(tr3("v16.0", "AudioFormats", "All audio formats"),
                    {"wav", "mp3", "ogg", "wma", "flac", "m4a", "aac", "ac3", "ape"});
    case MediaKind::Dvd:
        return list(tr3("v16.0", "VideoFormats", "All video formats"), {"avi", "mpg", "mov", "mp4", "wmv", "mkv", "vob"});
    case MediaKind::Avchd: break;
    }
    return {};
}

// The tool's own list format comes first for every kind; playlist filters are only appended after
// it.
QStringList listFileFilters(MediaKind kind)
{
    QStringList filters{QStringLiteral("Pyrovane File List (*.pvfl)")};
    if (kind == MediaKind::Mp3)
        filters << QStringLiteral("M3U Playlist (*.m3u)") << QStringLiteral("PLS Playlist (*.pls)")
                << QStringLiteral("M3U8 Playlist (*.m3u8)");
    return filters;
}

} // namespace pyrovane::vidorra
