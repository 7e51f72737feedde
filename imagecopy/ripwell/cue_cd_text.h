#pragma once

// The disc's CD-Text written into the CUE sheet the engine put beside a BIN
// image of an audio CD: TITLE and PERFORMER lines before the first TRACK
// line belong to the disc, those after a TRACK line to that track.

#include <QString>
#include <QStringList>

#include <map>

namespace pyrovane::ripwell {

struct CdTextPair {
    QString title;
    QString performer;
};

// A CUE value: in double quotes, each double quote inside it an apostrophe
// and each control character a blank, so that no text can end its line
// early or add a command of its own.
QString cueValue(const QString& text);

// Inserts the lines into the sheet's lines: the disc TITLE as the first
// line and its PERFORMER as the second; for each track from `firstTrack` to
// `lastTrack`, its line "TRACK nn AUDIO" (any blanks around it) becomes
// "  TRACK nn AUDIO" with the track's TITLE below it and its PERFORMER below
// that (or below the line that followed the TRACK line when the track has
// no title), each indented by three blanks. Empty texts add no line; a
// track whose line reads otherwise (another type, other spacing) gets none.
QStringList insertCdText(QStringList lines, const CdTextPair& disc, const std::map<int, CdTextPair>& tracks,
                         int firstTrack, int lastTrack);

// Reads the sheet at `path`, inserts the CD-Text and writes it back as
// UTF-8 without a byte-order mark with LF line ends, replacing the file only
// once the new one is complete. False with `error` set when the sheet cannot
// be read or written; the file is then as it was.
bool writeCdTextIntoSheet(const QString& path, const CdTextPair& disc, const std::map<int, CdTextPair>& tracks,
                          int firstTrack, int lastTrack, QString* error);

} // namespace pyrovane::ripwell
