#pragma once

// Artist and title of an audio file, by its extension:
// - ".wav", ".wave": the RIFF INFO list, "IART" and "INAM";
// - ".m4a": the MP4 atoms "©ART" and "©nam";
// - ".aac", ".ac3": the container's metadata as FFmpeg reads it (ID3v2 or
//   APE tags), "artist" and "title";
// - every other file (".mp3", ".flac", ".ogg", ".wma", ".ape"): the file's
//   own tag as TagLib reads it by type.
// Only regular files are opened. A file without the tag, or one that cannot
// be read, gives empty texts.

#include <QString>

namespace pyrovane::audio {

struct TrackTags {
    QString artist;
    QString title;

    bool operator==(const TrackTags&) const = default;
};

TrackTags readTrackTags(const QString& path);

} // namespace pyrovane::audio
