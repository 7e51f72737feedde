#pragma once

// Names of the tracks of an audio image from the CUE sheet beside it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pyrovane::extrova {

// The lines of a sheet: the encoding a byte-order mark names, else UTF-8
// when the bytes are valid UTF-8, else Windows-1252.
QStringList cueLines(const QByteArray& bytes);

// The display name of track `track`: "performer - title", the one of them
// there is, or "Track nn". The texts come from the PERFORMER and TITLE
// lines of the track's section, the lines after its "TRACK nn AUDIO" line
// up to the next TRACK line; only a line whose first word is the command
// counts, and only that word and the quotes are taken off.
QString GetCDText(const QStringList& lines, int track);

// The file a track is saved to: the display name made one safe name of at
// most 255 bytes, then ".wav" ("/", "\" and control characters become "_",
// "." and ".." get a leading "_"; an empty name is "Track nn").
QString trackFileName(const QString& displayName, int track);

} // namespace pyrovane::extrova
