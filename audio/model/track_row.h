#pragma once

// One row of the audio track list, the tool's whole compilation store: the
// order of the rows is the order of the tracks on the disc and every fact of
// a track is a text of its row. Numbers are decimal texts; an empty text
// means "not set".

#include "compilation/model/playlist.h"

#include <QString>

#include <array>
#include <cstdint>

namespace pyrovane::audio {

struct TrackRow {
    // The fourteen texts ("sub-items").
    enum Field : int {
        Display = 0,     // "01. performer - title", see displayLine
        Length = 1,      // play time "mm:ss"
        Source = 2,      // the source path: shown, played, saved in playlists
        Seconds = 3,     // play time in whole seconds
        Arranger = 4,
        Composer = 5,
        Songwriter = 6,
        Performer = 7,
        Message = 8,
        Title = 9,
        Isrc = 10,
        Pause = 11,      // pause before the track, seconds
        Bits = 12,       // always "16"
        EnginePath = 13, // the path given to the engine at burn time
    };
    static constexpr int FieldCount = 14;

    QString caption; // file name of the source with its extension
    QString icon;    // upper-cased extension with its dot (".MP3"): picks the row's icon
    std::array<QString, FieldCount> SubItems;

    QString& operator[](Field f) { return SubItems[std::size_t(f)]; }
    const QString& operator[](Field f) const { return SubItems[std::size_t(f)]; }

    bool operator==(const TrackRow&) const = default;
};

// The ten extensions the track scan accepts (".APE", ".WAV", ".WAVE",
// ".MP3", ".M4A", ".FLAC", ".WMA", ".OGG", ".AC3", ".AAC"), in any case.
bool isAudioTrackName(const QString& path);

// "00" formatting of a 1-based row number: at least two digits.
QString trackNumberText(std::int64_t number);

// "mm:ss" of whole seconds; the minutes take as many digits as they need
// (6000 seconds give "100:00"). Negative input counts as 0.
QString FormatPlayTime(std::int64_t seconds);

// A count of seconds as a row holds it (play time or pause): decimal digits
// with optional outer blanks. Anything else, the empty text included, is 0.
std::int64_t rowSeconds(const QString& text);

// What the scan found for one accepted file.
struct ScannedTrack {
    QString path;            // full path, also given to the engine
    std::int64_t seconds = 0;
    QString artist;          // tag texts, empty when missing
    QString title;
    QString pause;           // the Pause setting, as text
    bool titleFromFileName = false; // the Filename setting
};

// The row the scan appends: provisional number `rowNumber`, play time,
// path, tags and pause. With titleFromFileName, a file whose title and
// artist are both blank after trimming gets its file name without the
// extension as title.
TrackRow makeTrackRow(const ScannedTrack& scanned, int rowNumber);

// The display line of the row at 0-based `index`: number ". " text, where
// text is performer " - " title, or the title alone without a performer;
// the bare number when that text is empty. A performer without a title
// leaves the line ending in " - ".
QString displayLine(const TrackRow& row, int index);

// Applies the texts a playlist or CUE sheet gives for the entry the row was
// made from; a text the list does not give keeps the row's (tag) text.
void applyListTexts(TrackRow& row, const compilation::PlaylistEntry& entry);

// The track as a saved playlist holds it.
compilation::PlaylistTrack playlistTrackOf(const TrackRow& row);

} // namespace pyrovane::audio
