#pragma once

// PLS and M3U/M3U8 playlists, read by the media and audio tools and written
// by the audio tool. Reading yields the files the playlist names that exist
// here (see list_entry_path.h), in playlist order, each with the texts the
// playlist gives for it, so a caller applies them to the row made for that
// very entry. Writing produces UTF-8 with CR LF line ends, which reads back
// to the same paths and texts.

#include "compilation/model/list_file_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pyrovane::compilation {

struct PlaylistEntry {
    QString path; // an existing regular file, absolute and clean
    // Texts the list gives for the entry; nullopt when it says nothing, so
    // what the file's tags say stays.
    std::optional<QString> title;
    std::optional<QString> performer;

    bool operator==(const PlaylistEntry&) const = default;
};

enum class PlaylistFormat { Pls, M3u };

// ".PLS" in any letter case is a PLS playlist; every other name is read as
// M3U lines.
PlaylistFormat playlistFormatOf(const QString& path);

// ".pls", ".m3u" or ".m3u8" in any letter case.
bool isPlaylistFile(const QString& path);

struct PlaylistRead {
    ListFileStatus status = ListFileStatus::Missing;
    QString message; // for the user when the file could not be read
    std::vector<PlaylistEntry> entries;

    bool ok() const { return status == ListFileStatus::Read; }
    // The entries' files in order, for a tool that takes no texts.
    QStringList paths() const;
};

// Reads the playlist by its format (playlistFormatOf). Relative entries
// resolve against the playlist's own folder.
PlaylistRead readPlaylist(const QString& path);

// PLS: section [playlist] read as INI text. Entries are the keys "File1",
// "File2", ... present (decimal, no leading zeros) whose number is at most
// NumberOfEntries (none without that key), in number order; a huge
// NumberOfEntries costs nothing. Each entry's title is its "Title" key of
// the same number, the empty text when that is missing.
std::vector<PlaylistEntry> parsePls(const QString& text, const QString& listFolder);

// M3U: every non-empty line that does not start with "#" is an entry. Its
// texts come from an "#EXTINF:" line directly before it (extinfTexts).
std::vector<PlaylistEntry> parseM3u(const QString& text, const QString& listFolder);

// The texts of an "#EXTINF:seconds,text" line: the text after the first
// comma, split at its first " - " into performer and title (the separator
// with both its blanks dropped); a text without " - " is the title alone.
// Nothing for other lines or without a comma.
struct ExtinfTexts {
    std::optional<QString> performer;
    QString title;
};
std::optional<ExtinfTexts> extinfTexts(const QString& line);

// One track as a saved playlist holds it.
struct PlaylistTrack {
    QString path;
    QString title;
    QString performer;
    QString seconds; // play time in whole seconds, as text
};

// The playlist text, UTF-8 without a byte-order mark, lines ended by CR LF:
// PLS "[playlist]", "NumberOfEntries=n", then "FileK", "TitleK" and "LengthK"
// per track (a value with outer blanks or enclosing quotes is quoted so that
// it reads back unchanged); M3U "#EXTM3U", then per track "#EXTINF:" +
// seconds + "," + performer + " - " + title and the path. A line break
// inside a text cannot be held by one line and is written as a blank.
QByteArray playlistBytes(PlaylistFormat format, const std::vector<PlaylistTrack>& tracks);

// Writes the playlist in the format its name asks for (playlistFormatOf), in
// one piece: a temporary file renamed over the target, so a failed write
// leaves any earlier file as it was. False with `error` set on failure.
bool writePlaylist(const QString& path, const std::vector<PlaylistTrack>& tracks, QString* error);

} // namespace pyrovane::compilation
